// The operating system's half of OutputFile.cpp: placing bytes at a target whose links are
// already resolved. OutputFilePosix.cpp and OutputFileWindows.cpp each define it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace outerglow {

// `target` is not a symbolic link (or no longer was when it was resolved). Streams into an
// existing non-regular file, else writes a temporary file beside it and renames it into place.
bool WriteToTarget(const std::filesystem::path& target, const std::vector<uint8_t>& bytes, std::string* error);

// The file `path` names, through any links, as the pair the system tells files apart by: device and
// inode, or volume serial and file index. False when nothing is there.
bool FileIdentity(const std::filesystem::path& path, std::pair<uint64_t, uint64_t>* identity);

}  // namespace outerglow
