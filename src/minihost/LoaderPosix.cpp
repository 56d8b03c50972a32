// The loader on POSIX systems: dlopen, dlsym and dlerror; dladdr for the file a binary came from.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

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

std::string BinaryContaining(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) return {};
  std::error_code status;
  // The executable's own entry has no name (dladdr would give argv[0], which may be anything):
  // the kernel names the running executable instead.
  if (map->l_name == nullptr || map->l_name[0] == '\0') {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", status);
    return status ? std::string() : self.string();
  }
  // A library as it was loaded, made absolute against the current folder.
  const std::filesystem::path file = std::filesystem::absolute(map->l_name, status);
  return status ? std::string() : file.lexically_normal().string();
}

bool IsRegularFile(const std::string& path) {
  std::error_code status;
  return std::filesystem::is_regular_file(path, status);
}

}  // namespace minihost::loader
