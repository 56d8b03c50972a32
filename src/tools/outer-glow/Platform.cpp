// Operating-system calls behind the functions of Platform.h: POSIX and Windows.
#include "Platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <system_error>

namespace outerglow {

#if defined(_WIN32)

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::filesystem::path ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

void SetBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

uint32_t ProcessId() { return static_cast<uint32_t>(_getpid()); }

#else

bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

std::filesystem::path ExecutablePath() {
  std::error_code error;
  // Linux names the running executable here; elsewhere the lookup fails and the caller falls back.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self;
}

void SetBinaryMode(std::FILE*) {}

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

#endif

}  // namespace outerglow
