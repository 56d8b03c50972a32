// The operating system's half of OutputFile.cpp: placing bytes at a target whose links are
// already resolved. OutputFilePosix.cpp and OutputFileWindows.cpp each define it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace outerglow {

// `target` is not a symbolic link (or no longer was when it was resolved). Streams into an
// existing non-regular file, else writes a temporary file beside it and renames it into place.
bool WriteToTarget(const std::filesystem::path& target, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace outerglow
