// The loader on POSIX systems: dlopen, dlsym and dlerror.
#include <dlfcn.h>

#include "Loader.h"

namespace minihost::loader {
namespace {

thread_local std::string gLastError;

void Remember(const char* error) { gLastError = error != nullptr ? error : "unknown loader error"; }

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
