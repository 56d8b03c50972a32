// og_measure_peak RESULT PROGRAM ARGS...: runs PROGRAM as its own child and writes to RESULT how
// it ended, its peak resident size and its page faults. A child's peak counts the memory it had before exec, which
// for a child of a test process (its images, its module) hides the program's own: this small
// process in between is what such a child is forked from.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const pid_t child = fork();
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
  std::FILE* result = std::fopen(argv[1], "w");
  if (result == nullptr) return 1;
  std::fprintf(result, "%d %d %ld %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
               WIFSIGNALED(status) ? WTERMSIG(status) : 0, usage.ru_maxrss, usage.ru_minflt + usage.ru_majflt);
  return std::fclose(result) == 0 ? 0 : 1;
}
