// What the filter must know of the host that loaded it, found from what is in the process:
// MLT, which crashes on an instance that f0r_construct refuses, and ffmpeg up to 5.1, whose
// frei0r frames have their rows padded to its CPU alignment where 4 x width is not a multiple of
// it, while the interface has no row pitch: a filter there reads and writes the wrong pixels.
#pragma once

#include <string>

namespace ogfrei0r {

// Whether the host is MLT's: its framework is in the process.
bool HostCrashesOnNoInstance();

// Empty where the host hands frames of this width packed, as the interface has them; else why
// it does not and what to do, for the filter to refuse the instance with.
std::string PaddedRowsRefusal(unsigned int width);

}  // namespace ogfrei0r
