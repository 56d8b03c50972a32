// The loader on Windows: LoadLibraryExW on the absolute UTF-16 form of the path, GetProcAddress,
// and FormatMessageW turned back into UTF-8.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Loader.h"
#include "WidePath.h"

namespace minihost::loader {
namespace {

// Plain bytes, not a string: a thread_local with a destructor must register it, which can fail
// and abort the process when memory runs out.
thread_local char gLastError[4096 + 512];

void RememberLastError() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text != nullptr ? Utf8(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  std::snprintf(gLastError, sizeof gLastError, "%s (code %lu)", message.empty() ? "error" : message.c_str(),
                static_cast<unsigned long>(code));
}

}  // namespace

void* Load(const std::string& path) {
  // The Windows loader documents only backslashes as separators.
  std::wstring widePath = Utf16(path);
  std::replace(widePath.begin(), widePath.end(), L'/', L'\\');
  // Made absolute, the path is loaded as named: a bare or relative name would be searched for, the
  // executable's own folder first. The module's own imports are then looked for beside it.
  const std::wstring absolute = LongPathForm(AbsolutePath(widePath));
  HMODULE library = LoadLibraryExW(absolute.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) RememberLastError();
  return reinterpret_cast<void*>(library);
}

void* FindSymbol(void* library, const char* name) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
  if (address == nullptr) RememberLastError();
  return reinterpret_cast<void*>(address);
}

std::string LastError() { return gLastError; }

void Unload(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string BinaryContaining(const void* address) {
  HMODULE binary = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<const wchar_t*>(address), &binary)) {
    return {};
  }
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(binary, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return Utf8(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotAFile) == 0;
}

}  // namespace minihost::loader
