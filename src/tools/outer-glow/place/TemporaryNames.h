// Names for temporary files beside an output: short, hidden, and unpredictable, so that nobody who
// can write to the folder can plant something at the name the tool is about to create.
#pragma once

#include <functional>
#include <string>

namespace outerglow {

// Every temporary name starts with this and ends in ".tmp".
inline constexpr const char* kTemporaryPrefix = ".outer-glow-";

// The next name to try (a file name, no folder): the prefix, 16 random hex digits, ".tmp". The
// length does not grow with the output's name, so names near the system's limit still work.
std::string NextTemporaryName();

// Tests choose the names; an empty function brings back the random ones. Thread-safe.
void SetTemporaryNameSource(std::function<std::string()> source);

// Whether a temporary file may be unnamed (Linux's O_TMPFILE) where the file system allows it: true
// unless a test turns it off to reach the named files that other file systems get. Thread-safe.
bool UnnamedTemporariesAllowed();
void SetUnnamedTemporariesAllowed(bool allowed);

}  // namespace outerglow
