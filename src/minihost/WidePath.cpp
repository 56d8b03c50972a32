// UTF-8 and UTF-16 through the system's own converters, and the \\?\ form of long paths.
#include "WidePath.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>

namespace minihost {
namespace {

// The longest absolute path that every plain call takes: CreateDirectoryW stops 12 short of
// MAX_PATH (room for an 8.3 name inside the folder), the rest at MAX_PATH - 1.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

bool StartsWith(const std::wstring& text, std::wstring_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

std::wstring Utf16(std::string_view utf8) {
  // The converters count in int; no name or message comes near 2 GiB.
  if (utf8.empty() || utf8.size() > INT_MAX) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return std::string();
  const int size = static_cast<int>(utf16.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

std::wstring AbsolutePath(const std::wstring& path) {
  if (path.empty()) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

std::wstring LongPathForm(std::wstring path) {
  if (path.empty() || StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
  const std::wstring full = AbsolutePath(path);
  // A short path stays as typed: the plain form keeps what the \\?\ form turns off (the device
  // names, '/' as a separator). One that is short only once normal is passed normal.
  if (full.size() < kPlainPathLimit) return path.size() < kPlainPathLimit ? path : full;
  if (StartsWith(full, L"\\\\.\\")) return full;  // a device the system resolved the name to
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring WidePath(std::string_view utf8Path) { return LongPathForm(Utf16(utf8Path)); }

}  // namespace minihost
