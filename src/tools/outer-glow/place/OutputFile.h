// Where a result lands and how it gets there without anyone seeing half a file:
//  - a regular file (or a name not yet taken) is written to a temporary file in the final file's own
//    folder, unnamed where the file system allows it (Linux's O_TMPFILE: nothing is left after any
//    death) or else created exclusively under a random name, and given the final name in one step;
//    the temporary never grants more than the final file: it is created with at most the final
//    mode, and a replaced file's owner and permission bits are on it before its first byte;
//  - an existing file the caller may not write is refused, as cp and shell redirection refuse it; a
//    file the caller may write in a folder that takes no new file is written in place, as cp does;
//  - a device, FIFO or socket already at the name is opened and the bytes are streamed into it, as
//    cp does: it is never unlinked or renamed over; so is anything reached through /proc
//    (/dev/stdout, /dev/fd/N, a shell's >(...)), opened through the kernel for appending, so that
//    output to a descriptor opened with >> lands at its end;
//  - a symbolic link is written through: its final target is the file placed or streamed into, and
//    the link stays a link. On POSIX a link is never followed where the kernel's protected-link rule
//    would refuse it, whatever the system's setting (see OutputFilePosix.cpp).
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

// The inputs of a run by what they are on disk, to find an output that would replace one of them.
// Each lookup costs a stat and a map search, however long the batch.
class InputFiles {
 public:
  explicit InputFiles(const std::vector<std::string>& inputs);

  // The input that writing `output` would replace: the same file (device and inode, or volume and
  // file index, through any links), or, when `output` does not exist yet, an input of the same
  // absolute path. Null when there is none. An output "-" replaces nothing; an input "-" is the
  // regular file on standard input, if that is what it holds.
  const std::string* OverwrittenBy(const std::string& output) const;

 private:
  std::map<std::pair<uint64_t, uint64_t>, std::string> byIdentity_;
  std::map<std::string, std::string> byPath_;  // every input's absolute, normalised path
};

}  // namespace outerglow
