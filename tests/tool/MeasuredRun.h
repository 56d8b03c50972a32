// The tool run as a child process of its own, started directly (no shell), with what the kernel
// counts of it: how it ended, its peak resident size and its page faults (wait4's rusage, taken by
// og_measure_peak, MeasurePeak.cpp, so that none of this test process's memory is counted). POSIX only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace outerglow::testing {

struct MeasuredRun {
  int exitCode = -1;   // -1 when a signal ended it
  int signal = 0;      // the signal that ended it, 0 if it exited
  uint64_t peakBytes = 0;
  uint64_t pageFaults = 0;  // each a page the kernel mapped for it (ru_minflt + ru_majflt)
  std::string err;
};

// Runs `program` with `args`, standard input from `stdinFile` (/dev/null when empty), standard
// output and error into files of `scratch`. A non-zero `addressSpace` is the child's RLIMIT_AS.
MeasuredRun RunMeasured(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& scratch, uint64_t addressSpace = 0,
                        const std::filesystem::path& stdinFile = {});

}  // namespace outerglow::testing
