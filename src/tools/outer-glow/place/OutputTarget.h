// The operating system's half of OutputFile.cpp: finding where an output lands and placing the
// bytes there. OutputFilePosix.cpp and OutputFileWindows.cpp each define it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace outerglow {

// Writes `bytes` to `path` (never "-") as OutputFile.h describes; false with the reason.
bool PlaceOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Where writing `path` would land, as the system tells places apart: two outputs with the same
// `place`, or both `exists` with the same `file`, reach one file.
struct OutputLanding {
  // The final folder's identity and the final name (in one case where the system ignores case), or,
  // while the path leads nowhere yet (its folder not made), its absolute normalised path.
  std::string place;
  bool exists = false;
  std::pair<uint64_t, uint64_t> file;  // the file already there, when it `exists`
};
OutputLanding FindOutputLanding(const std::string& path);

// The file `path` names, through any links, as the pair the system tells files apart by: device and
// inode, or volume serial and file index. False when nothing is there.
bool FileIdentity(const std::filesystem::path& path, std::pair<uint64_t, uint64_t>* identity);

// The identity, as FileIdentity gives it, of the regular file on standard input (a shell's < FILE):
// false when standard input is closed, or a pipe, terminal or device, which no output can replace.
bool StandardInputIdentity(std::pair<uint64_t, uint64_t>* identity);

}  // namespace outerglow
