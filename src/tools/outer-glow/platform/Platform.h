// The few things the tool needs from the operating system, kept behind plain functions
// so that everything else is standard C++ and builds unchanged for Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace outerglow {

// True when standard error is an interactive terminal (progress is drawn only there).
bool StderrIsTerminal();

// Switches a standard stream to binary so that PNG bytes pass unaltered (Windows translates newlines).
void SetBinaryMode(std::FILE* stream);

// Opens the file at the UTF-8 `path` as std::fopen would (on Windows through its wide name).
std::FILE* OpenFile(const std::string& path, const char* mode);

// Opens an input read as a stream: "-" is standard input, switched to binary and its pipe widened;
// any other UTF-8 `path` is opened for reading with OpenFile. Null with errno set when it cannot be.
std::FILE* OpenStreamInput(const std::string& path);

// True when the UTF-8 `path` names a folder.
bool IsFolder(const std::string& path);

// True when the UTF-8 `path` names a regular file.
bool IsFile(const std::string& path);

// Makes the folder at the UTF-8 `path` and every missing folder above it, as
// std::filesystem::create_directories does (on Windows through the wide names, long ones too).
std::error_code MakeFolders(const std::string& path);

// Writes UTF-8 text to standard output or error as its reader shows it: UTF-16 through
// WriteConsoleW to a Windows console, the UTF-8 bytes to anything else.
void WriteText(std::FILE* stream, const std::string& text);

// Widens the pipe behind a standard stream, where the system lets a process do so (Linux: up to
// its pipe-max-size, 1 MiB by default), so that frames of megabytes cross it in a few large
// steps instead of hundreds of 64 KiB ones; a stream that is no pipe is left as it is.
void WidenPipe(std::FILE* stream);

// The memory the system reports available to a new allocation now (Linux: MemAvailable; Windows:
// the available physical memory); 0 when it cannot tell.
uint64_t AvailableMemoryBytes();

}  // namespace outerglow
