// The loader on Windows: LoadLibraryW on the UTF-16 form of the path, GetProcAddress,
// and FormatMessageW turned back into UTF-8.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>

#include "Loader.h"

namespace minihost::loader {
namespace {

thread_local std::string gLastError;

std::wstring Utf16(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

void RememberLastError() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = Utf8(text, static_cast<int>(length));
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  gLastError = (message.empty() ? "error" : message) + " (code " + std::to_string(code) + ")";
}

}  // namespace

void* Load(const std::string& path) {
  // The Windows loader documents only backslashes as separators.
  std::wstring widePath = Utf16(path);
  std::replace(widePath.begin(), widePath.end(), L'/', L'\\');
  HMODULE library = LoadLibraryW(widePath.c_str());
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

}  // namespace minihost::loader
