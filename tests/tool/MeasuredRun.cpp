// fork, the limit, and exec of og_measure_peak, which runs the program and reports what it held.
#include "MeasuredRun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace outerglow::testing {

// The child becomes og_measure_peak, which forks `program` and leaves its figures in the result
// file read back here. If a step before that reading fails, the default MeasuredRun is returned:
// exit code -1, signal 0, empty `err`. The file names in `scratch` are fixed, so runs at the same
// time need separate folders.
MeasuredRun RunMeasured(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& scratch, uint64_t addressSpace,
                        const std::filesystem::path& stdinFile) {
  const std::string in = stdinFile.empty() ? std::string("/dev/null") : stdinFile.string();
  const std::string out = (scratch / "measured.stdout").string();
  const std::string err = (scratch / "measured.stderr").string();
  const std::string result = (scratch / "measured.result").string();
  const std::string launcher = OG_MEASURE_PEAK_BINARY;
  // Built before the fork, since growing a vector may allocate. It only points into the strings,
  // which must stay alive and unchanged until exec.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(launcher.c_str()));
  argv.push_back(const_cast<char*>(result.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  MeasuredRun run;
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec: this process has other threads.
    const int input = open(in.c_str(), O_RDONLY);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || output < 0 || errors < 0) _exit(126);
    dup2(input, 0);
    dup2(output, 1);
    dup2(errors, 2);
    if (addressSpace != 0) {
      // Limits survive exec and fork, so this one reaches `program` through the launcher.
      const struct rlimit limit = {static_cast<rlim_t>(addressSpace), static_cast<rlim_t>(addressSpace)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execv(launcher.c_str(), argv.data());
    _exit(127);
  }
  if (child < 0) return run;
  int status = 0;
  // This status is the launcher's own: a program that fails or is killed still gives 0 here.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  std::ifstream figures(result);
  long peakKibibytes = 0;
  // Same order as the launcher's fprintf: "0 0 20480 1500" gives exit code 0, no signal, 20971520
  // peak bytes and 1500 faults.
  figures >> run.exitCode >> run.signal >> peakKibibytes >> run.pageFaults;
  run.peakBytes = static_cast<uint64_t>(peakKibibytes) * 1024;  // Linux counts in KiB
  std::ifstream errors(err, std::ios::binary);
  std::ostringstream text;
  text << errors.rdbuf();
  run.err = text.str();
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  std::filesystem::remove(result);
  return run;
}

}  // namespace outerglow::testing
