// Operating-system calls behind the functions of Platform.h: POSIX and Windows.
#include "platform/Platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "WidePath.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace outerglow {

#if defined(_WIN32)

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void SetBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(minihost::WidePath(path).c_str(), minihost::Utf16(mode).c_str());
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(minihost::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(minihost::WidePath(path).c_str());
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotAFile) == 0;
}

namespace {

// How much of the absolute `path` is its root, which is there or not at all: C:\, \\server\share\,
// and the same behind \\?\.
size_t RootLength(const std::wstring& path) {
  const auto startsWith = [&path](std::wstring_view prefix) { return path.compare(0, prefix.size(), prefix) == 0; };
  const auto pastComponents = [&path](size_t at, int count) {
    for (; count > 0 && at != std::wstring::npos; --count) {
      at = path.find(L'\\', at);
      if (at != std::wstring::npos) ++at;
    }
    return at == std::wstring::npos ? path.size() : at;
  };
  if (startsWith(L"\\\\?\\UNC\\")) return pastComponents(8, 2);
  if (startsWith(L"\\\\?\\")) return pastComponents(4, 1);
  if (startsWith(L"\\\\")) return pastComponents(2, 2);
  return pastComponents(0, 1);
}

}  // namespace

std::error_code MakeFolders(const std::string& path) {
  const std::wstring full = minihost::AbsolutePath(minihost::Utf16(path));
  if (RootLength(full) >= full.size()) return {};
  // Each folder from the one below the root down; one already there is passed over.
  for (size_t end = full.find(L'\\', RootLength(full));; end = full.find(L'\\', end + 1)) {
    const std::wstring folder = minihost::LongPathForm(full.substr(0, end));
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::error_code(static_cast<int>(GetLastError()), std::system_category());
    }
    if (end == std::wstring::npos) return {};
  }
}

void WriteText(std::FILE* stream, const std::string& text) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD consoleMode = 0;
  // A console shows UTF-16 whatever its code page; the C runtime's bytes would go through that page.
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &consoleMode)) {
    std::fflush(stream);
    const std::wstring wide = minihost::Utf16(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
}
void WidenPipe(std::FILE*) {}

uint64_t AvailableMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

#else

bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

void SetBinaryMode(std::FILE*) {}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool IsFolder(const std::string& path) {
  std::error_code status;
  return std::filesystem::is_directory(path, status);
}

bool IsFile(const std::string& path) {
  std::error_code status;
  return std::filesystem::is_regular_file(path, status);
}

std::error_code MakeFolders(const std::string& path) {
  std::error_code status;
  std::filesystem::create_directories(path, status);
  return status;
}

void WriteText(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

void WidenPipe(std::FILE* stream) {
#if defined(F_SETPIPE_SZ)
  // 1 MiB, the most an unprivileged process may ask for by default; refused on anything but a pipe.
  constexpr int kPipeBytes = 1 << 20;
  (void)fcntl(fileno(stream), F_SETPIPE_SZ, kPipeBytes);
#else
  (void)stream;
#endif
}

uint64_t AvailableMemoryBytes() {
  // MemAvailable counts the page cache the kernel would give up, which free memory alone does not.
  std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo != nullptr) {
    char line[256];
    unsigned long long kibibytes = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo) != nullptr) {
      found = std::sscanf(line, "MemAvailable: %llu kB", &kibibytes) == 1;
    }
    std::fclose(meminfo);
    if (found) return static_cast<uint64_t>(kibibytes) * 1024;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
}

#endif

std::FILE* OpenStreamInput(const std::string& path) {
  if (path != "-") return OpenFile(path, "rb");
  SetBinaryMode(stdin);
  WidenPipe(stdin);
  return stdin;
}

}  // namespace outerglow
