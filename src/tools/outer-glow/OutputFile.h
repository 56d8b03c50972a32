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
#include <string>
#include <vector>

namespace outerglow {

// Writes `bytes` to `path` as above; "-" writes to standard output instead. On failure the
// temporary file is removed and `path` is untouched; the message says why.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// The file that writing to `path` reaches: `path` itself, or the end of its chain of symbolic links
// (relative links read from their own folder). False with a message for a loop or an unreadable link.
bool ResolveOutputTarget(const std::string& path, std::string* target, std::string* error);

// True when writing `output` would replace the file `input` names: the same file (device and inode,
// through any links), or, when neither exists yet, the same path once made absolute.
bool WouldOverwrite(const std::string& output, const std::string& input);

}  // namespace outerglow
