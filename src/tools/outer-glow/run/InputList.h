// The input names of --files-from: a file, or standard input, of names one a line or, with
// --null, each ended by a NUL byte, as find -print0 writes them. Each is taken as written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace outerglow {

enum class ListRead {
  Read,
  CannotRead,  // the list could not be opened or read: exit 1
  Refused,     // a name the list cannot hold, or more bytes than allowed: a usage error
};

// Appends the names in `list` ("-": standard input) to `names`. A name "-" is the file of that
// name, not standard input, and joins as "./-". Line by line, a CR before the LF is dropped on
// Windows alone, where editors write it; an empty name and, without `nullEnded`, a NUL byte are
// refused with the line's number. The names may hold at most `mostBytes` of memory (kept with
// their strings; see HeldBytes), so that a list never takes what the images' budget has.
ListRead ReadInputList(const std::string& list, bool nullEnded, uint64_t mostBytes, std::vector<std::string>* names,
                       std::string* error);

// The memory the run holds for a name of `bytes` bytes from the list to the end of its planning:
// the name as an input, its output's name, the claims on both.
uint64_t HeldBytes(size_t bytes);

}  // namespace outerglow
