// The parts of output placement that need no system call of their own: standard output, and whether
// an output is one of the inputs.
#include "place/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "place/OutputTarget.h"
#include "platform/Platform.h"

namespace outerglow {
namespace fs = std::filesystem;

// When two inputs are the same file, emplace keeps the first, so that is the one reported. An
// input "-" gets an identity at most, never a path.
InputFiles::InputFiles(const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    std::pair<uint64_t, uint64_t> identity;
    if (input == "-") {
      if (StandardInputIdentity(&identity)) byIdentity_.emplace(identity, input);
      continue;
    }
    const fs::path path = fs::u8path(input);
    if (FileIdentity(path, &identity)) byIdentity_.emplace(identity, input);
    std::error_code status;
    // Resolves the part of the path that exists and normalises the rest, so an input that isn't
    // there still gets an entry.
    const fs::path absolute = fs::weakly_canonical(path, status);
    if (!status) byPath_.emplace(absolute.u8string(), input);
  }
}

const std::string* InputFiles::OverwrittenBy(const std::string& output) const {
  if (output == "-") return nullptr;
  const fs::path path = fs::u8path(output);
  std::pair<uint64_t, uint64_t> identity;
  // An output that exists is judged by identity alone; the path search below is only for one whose
  // identity can't be read.
  if (FileIdentity(path, &identity)) {
    const auto same = byIdentity_.find(identity);
    return same == byIdentity_.end() ? nullptr : &same->second;
  }
  std::error_code status;
  const fs::path absolute = fs::weakly_canonical(path, status);
  if (status) return nullptr;
  const auto same = byPath_.find(absolute.u8string());
  return same == byPath_.end() ? nullptr : &same->second;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  if (path == "-") {
    SetBinaryMode(stdout);
    // The flush brings out a failure, such as a full disk, that fwrite's buffer would hide until
    // exit. Empty `bytes` pass, as 0 written equals a size of 0.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      *error = "cannot write: " + std::generic_category().message(errno);
      return false;
    }
    return true;
  }
  return PlaceOutput(path, bytes, error);
}

}  // namespace outerglow
