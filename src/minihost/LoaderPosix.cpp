// The loader on POSIX systems: dlopen, dlsym and dlerror.
#include <dlfcn.h>

#include <cstdio>

#include "Loader.h"

namespace minihost::loader {
namespace {

// Plain bytes, not a string: a thread_local with a destructor must register it, which can fail
// and abort the process when memory runs out. A path is at most 4096 bytes; the rest is words.
thread_local char gLastError[4096 + 512];

void Remember(const char* error) {
  std::snprintf(gLastError, sizeof gLastError, "%s", error != nullptr ? error : "unknown loader error");
}

}  // namespace

void* Load(const std::string& path) {
  // A path without a slash would be searched for in the library path instead of opened.
  const std::string opened = path.find('/') == std::string::npos ? "./" + path : path;
  void* library = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) Remember(dlerror());
  return library;
}

void* FindSymbol(void* library, const char* name) {
  dlerror();  // clear any earlier error so that a null result can be told apart
  void* address = dlsym(library, name);
  if (address == nullptr) Remember(dlerror());
  return address;
}

std::string LastError() { return gLastError; }

void Unload(void* library) { dlclose(library); }

}  // namespace minihost::loader
