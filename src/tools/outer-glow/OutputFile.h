// Where a result lands and how it gets there without anyone seeing half a file:
//  - a regular file (or a name not yet taken) is written to an exclusively created temporary file
//    in the final file's own folder and renamed onto it in one step; a replaced file keeps its
//    permission bits, and its owner and group where the process may set them;
//  - a device, FIFO or socket already at the name is opened and the bytes are streamed into it,
//    as cp does: it is never unlinked or renamed over;
//  - a symbolic link is written through: its final target is the file placed or streamed into,
//    and the link stays a link.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace outerglow {

// Writes `bytes` to `path` as above; "-" writes to standard output instead. On failure the
// temporary file is removed and `path` is untouched; the message says why.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// The file that writing to `path` reaches: `path` itself, or the end of its chain of symbolic links
// (relative links read from their own folder). False with a message for a loop or an unreadable link.
bool ResolveOutputTarget(const std::string& path, std::string* target, std::string* error);

// The inputs of a run by what they are on disk, to find an output that would replace one of them.
// Each lookup costs a stat and a map search, however long the batch.
class InputFiles {
 public:
  explicit InputFiles(const std::vector<std::string>& inputs);

  // The input that writing `output` would replace: the same file (device and inode, or volume and
  // file index, through any links), or, when `output` does not exist yet, an input of the same
  // absolute path. Null when there is none; "-" is never one.
  const std::string* OverwrittenBy(const std::string& output) const;

 private:
  std::map<std::pair<uint64_t, uint64_t>, std::string> byIdentity_;
  std::map<std::string, std::string> byPath_;  // every input's absolute, normalised path
};

}  // namespace outerglow
