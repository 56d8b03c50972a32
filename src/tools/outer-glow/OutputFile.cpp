// The parts of output placement that need no system call of their own: standard output, links
// followed to their end, and whether an output is one of the inputs.
#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "OutputTarget.h"
#include "Platform.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;

// As many links as Linux follows in one path before it gives up with ELOOP.
constexpr int kMostLinksFollowed = 40;

}  // namespace

bool ResolveOutputTarget(const std::string& path, std::string* target, std::string* error) {
  fs::path current = fs::u8path(path);
  for (int hop = 0; hop <= kMostLinksFollowed; ++hop) {
    std::error_code status;
    const fs::file_status kind = fs::symlink_status(current, status);
    if (status || kind.type() != fs::file_type::symlink) {
      *target = current.string();
      return true;
    }
    const fs::path link = fs::read_symlink(current, status);
    if (status) {
      *error = "cannot read the link: " + status.message();
      return false;
    }
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  *error = "too many levels of symbolic links";
  return false;
}

bool WouldOverwrite(const std::string& output, const std::string& input) {
  if (output == "-" || input == "-") return false;
  const fs::path out = fs::u8path(output);
  const fs::path in = fs::u8path(input);
  std::error_code status;
  const bool outExists = fs::exists(out, status);
  const bool inExists = fs::exists(in, status);
  if (outExists && inExists) return fs::equivalent(out, in, status) && !status;
  if (outExists || inExists) return false;
  const fs::path outAbsolute = fs::weakly_canonical(out, status);
  if (status) return false;
  const fs::path inAbsolute = fs::weakly_canonical(in, status);
  return !status && outAbsolute == inAbsolute;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  if (path == "-") {
    SetBinaryMode(stdout);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      *error = "cannot write: " + std::generic_category().message(errno);
      return false;
    }
    return true;
  }
  std::string target;
  if (!ResolveOutputTarget(path, &target, error)) return false;
  return WriteToTarget(fs::u8path(target), bytes, error);
}

}  // namespace outerglow
