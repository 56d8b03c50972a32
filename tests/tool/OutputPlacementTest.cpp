// Output placement as an attacker and a careless user try it: a watcher reading a private file's
// new content, planted links in sticky folders, write-protected files and closed folders, folders
// moved mid-write, paths near the system's limit, descriptors and process substitutions as outputs,
// two names reaching one file, and every signal that can end a run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "place/OutputFile.h"
#include "place/TemporaryNames.h"
#include "png/PngIo.h"
#include "TestPng.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;
using testing::PatternLayer;
using testing::ReadBytes;
using testing::SavePng;
using testing::ScratchFolder;
using testing::WriteBytes;

constexpr uid_t kNobody = 65534;

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};
const std::vector<uint8_t> kNew = {0x89, 'P', 'N', 'G', 1, 2, 3};

// Every entry under `folder` whose name is a temporary file's.
std::vector<std::string> TemporariesUnder(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code status;
  for (auto entry = fs::recursive_directory_iterator(folder, status); entry != fs::recursive_directory_iterator();
       entry.increment(status)) {
    if (entry->path().filename().string().rfind(kTemporaryPrefix, 0) == 0) found.push_back(entry->path().string());
  }
  return found;
}

// Runs `body` in a forked child that has dropped to the unprivileged user nobody; returns what the
// body returned (its account of what happened), or a note that the child failed.
std::string AsNobody(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string said = "cannot drop privileges";
    if (setresgid(kNobody, kNobody, kNobody) == 0 && setresuid(kNobody, kNobody, kNobody) == 0) said = body();
    (void)!write(channel[1], said.data(), said.size());
    _exit(0);
  }
  close(channel[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(got));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return said;
}

#define SKIP_UNLESS_ROOT()                                                            \
  if (geteuid() != 0) {                                                               \
    GTEST_SKIP() << "needs root, to act as another user and to own files for others"; \
  }

// The tool run from a bash script (for >(...) and redirections); `script` sees the tool as "$T".
// Returns the wait status.
int RunScript(const std::string& script) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("T", OG_TOOL_BINARY, 1);
    execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// The tool started with `args`, its standard error into `errFile` (or the descriptor `errFd` when
// it is not -1), no core dumps, and `prepare` run in the child first.
pid_t StartTool(std::vector<std::string> args, const fs::path& errFile, int errFd = -1,
                const std::function<void()>& prepare = {}) {
  args.insert(args.begin(), OG_TOOL_BINARY);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const int err = errFd != -1 ? errFd : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    if (prepare) prepare();
    execv(OG_TOOL_BINARY, argv.data());
    _exit(127);
  }
  return child;
}

// The wait status of the child `pid`.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string Slurp(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Noisy layers whose glow files take a while to encode and write.
std::vector<std::string> NoisyInputs(const ScratchFolder& folder, int count, int32_t side) {
  minihost::RgbaImage noisy = PatternLayer(side, side, 7);
  uint32_t state = 12345;
  for (size_t i = 0; i < noisy.pixels.size(); ++i) {
    state = state * 1103515245u + 12345u;  // any cheap generator: only the file size matters
    noisy.pixels[i] = static_cast<uint8_t>(state >> 24);
  }
  std::vector<std::string> inputs;
  for (int i = 0; i < count; ++i) {
    const fs::path input = folder / ("noisy" + std::to_string(i) + ".png");
    SavePng(input, noisy);
    inputs.push_back(input.string());
  }
  return inputs;
}

// An unprivileged watcher lists the folder and reads every other entry it can open, the whole time
// a root-only file is replaced by 64 MB: it reads nothing, with unnamed and with named temporaries.
TEST(OutputPlacement, AReplacedPrivateFileIsNeverReadableWhileItIsWritten) {
  SKIP_UNLESS_ROOT();
  ScratchFolder folder("private");
  const fs::path target = folder / "secret.png";
  const std::vector<uint8_t> content(64 << 20, 0x5A);
  for (const bool unnamed : {true, false}) {
    WriteBytes(target, kOld);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t watcher = fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
      close(ready[0]);
      if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(2);
      (void)!write(ready[1], "r", 1);
      for (;;) {
        DIR* listing = opendir(folder.path().c_str());
        if (listing == nullptr) _exit(3);
        while (const dirent* entry = readdir(listing)) {
          if (std::strcmp(entry->d_name, "secret.png") == 0) continue;
          const int fd = openat(dirfd(listing), entry->d_name, O_RDONLY | O_NOFOLLOW);
          char byte = 0;
          if (fd >= 0 && read(fd, &byte, 1) == 1) _exit(1);  // read what only root may read
          if (fd >= 0) close(fd);
        }
        closedir(listing);
      }
    }
    close(ready[1]);
    char started = 0;
    ASSERT_EQ(read(ready[0], &started, 1), 1);
    close(ready[0]);
    SetUnnamedTemporariesAllowed(unnamed);
    for (int round = 0; round < 4; ++round) {
      std::string error;
      EXPECT_TRUE(WriteFileAtomically(target.string(), content, &error)) << error;
    }
    SetUnnamedTemporariesAllowed(true);
    kill(watcher, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(watcher, &status, 0), watcher);
    EXPECT_TRUE(WIFSIGNALED(status)) << (unnamed ? "unnamed" : "named") << ": the watcher read the new content ("
                                     << status << ")";
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_size, static_cast<off_t>(content.size()));
  }
}

// The kernel's protected-link rule, applied whatever fs.protected_symlinks says: a link in a sticky
// folder that anyone may write to is followed only when it belongs to the caller or to the folder's
// owner, at the output's name or anywhere on its way; a refusal leaves the target untouched.
TEST(OutputPlacement, ALinkInAStickyFolderIsFollowedOnlyAsTheKernelsRuleAllows) {
  SKIP_UNLESS_ROOT();
  ScratchFolder folder("sticky");
  fs::create_directories(folder / "private");
  ASSERT_EQ(chmod((folder / "private").c_str(), 0700), 0);
  const struct {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool linkToFolder;  // the link is a folder on the way: the output is link/out.png
    bool followed;
  } kCases[] = {
      {"planted by another user", 01777, 0, kNobody, false, false},
      {"a folder link planted by another user", 01777, 0, kNobody, true, false},
      {"the caller's own", 01777, 0, 0, false, true},
      {"the folder owner's", 01777, kNobody, kNobody, false, true},
      {"not sticky", 0777, 0, kNobody, false, true},
      {"sticky but not open to all", 01755, 0, kNobody, false, true},
  };
  int n = 0;
  for (const auto& c : kCases) {
    const fs::path shared = folder / ("shared" + std::to_string(n));
    const fs::path victim = folder / "private" / ("victim" + std::to_string(n++) + ".png");
    fs::create_directories(shared);
    ASSERT_EQ(chown(shared.c_str(), c.folderOwner, 0), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
    WriteBytes(victim, kOld);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const fs::path link = shared / "link";
    fs::create_symlink(c.linkToFolder ? victim.parent_path() : victim, link);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, 0), 0);
    const fs::path output = c.linkToFolder ? link / victim.filename() : link;
    std::string error;
    const bool wrote = WriteFileAtomically(output.string(), kNew, &error);
    EXPECT_EQ(wrote, c.followed) << c.name << ": " << error;
    EXPECT_EQ(ReadBytes(victim), c.followed ? kNew : kOld) << c.name;
    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    if (!c.followed) {
      EXPECT_NE(error.find("refusing to follow the link " + link.string() + ": it is in a sticky folder"),
                std::string::npos)
          << c.name << ": " << error;
    }
  }
  // The tool: exit 1, the reason named, nothing rendered into the victim.
  SavePng(folder / "layer.png", PatternLayer(8, 8, 1));
  const fs::path err = folder / "run.stderr";
  const int status =
      Wait(StartTool({(folder / "layer.png").string(), "-o", (folder / "shared0" / "link").string()}, err));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(Slurp(err).find("belongs neither to you nor to the folder's owner"), std::string::npos) << Slurp(err);
  EXPECT_EQ(ReadBytes(folder / "private" / "victim0.png"), kOld);
}

// What an unprivileged caller may do to an existing output is what cp and a shell's > may: a file
// it may not write is refused and kept; a file it may write in a folder it may not is written in
// place; otherwise the file is replaced as usual.
TEST(OutputPlacement, AnUnprivilegedCallerWritesWhatCpWouldAndNothingElse) {
  SKIP_UNLESS_ROOT();
  ScratchFolder folder("unprivileged");
  const struct {
    const char* name;
    uid_t folderOwner;
    uid_t fileOwner;
    mode_t fileMode;
    bool written;
  } kCases[] = {
      {"write-protected, own folder", kNobody, kNobody, 0444, false},
      {"someone else's file, own folder", kNobody, 0, 0644, false},
      {"own file, closed folder", 0, kNobody, 0644, true},
      {"own private file, own folder", kNobody, kNobody, 0600, true},
      {"someone else's file, closed folder", 0, 0, 0644, false},
  };
  int n = 0;
  for (const auto& c : kCases) {
    const fs::path place = folder / ("case" + std::to_string(n++));
    fs::create_directories(place);
    ASSERT_EQ(chown(place.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(place.c_str(), 0755), 0);
    const fs::path target = place / "out.png";
    WriteBytes(target, kOld);
    ASSERT_EQ(chown(target.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(chmod(target.c_str(), c.fileMode), 0);
    const std::string said = AsNobody([&] {
      std::string error;
      return WriteFileAtomically(target.string(), kNew, &error) ? std::string("written") : "refused: " + error;
    });
    if (c.written) {
      EXPECT_EQ(said, "written") << c.name;
    } else {
      EXPECT_EQ(said, "refused: cannot write: Permission denied") << c.name;
    }
    EXPECT_EQ(ReadBytes(target), c.written ? kNew : kOld) << c.name;
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode) << c.name;
    EXPECT_EQ(after.st_uid, c.fileOwner) << c.name;
    EXPECT_EQ(std::vector<std::string>(), TemporariesUnder(place)) << c.name;
  }
}

// A folder moved while its output is being written: every step after the walk is relative to the
// folder's descriptor, so the file lands in the folder where it now is and nothing is left behind.
TEST(OutputPlacement, AFolderMovedMidWriteGetsTheFileWhereItNowIs) {
  ScratchFolder folder("moved");
  for (const bool unnamed : {true, false}) {
    const fs::path before = folder / "before";
    const fs::path after = folder / (unnamed ? "after-unnamed" : "after-named");
    fs::create_directories(before);
    WriteBytes(before / "out.png", kOld);  // replaced: both kinds of temporary draw a name
    SetUnnamedTemporariesAllowed(unnamed);
    // Drawn once the folder is open, just before the temporary is made or named.
    SetTemporaryNameSource([&, moved = false]() mutable {
      if (!moved) fs::rename(before, after);
      moved = true;
      return std::string(kTemporaryPrefix) + (unnamed ? "unnamed" : "named") + ".tmp";
    });
    std::string error;
    const bool wrote = WriteFileAtomically((before / "out.png").string(), kNew, &error);
    SetTemporaryNameSource({});
    SetUnnamedTemporariesAllowed(true);
    EXPECT_TRUE(wrote) << error;
    EXPECT_FALSE(fs::exists(before));
    EXPECT_EQ(ReadBytes(after / "out.png"), kNew);
    EXPECT_EQ(std::vector<std::string>(), TemporariesUnder(folder.path()));
  }
}

// A path of 4086 bytes, which cp writes: the temporary is made beside the file by descriptor, so
// its name, not its whole path, is what must fit.
TEST(OutputPlacement, APathJustUnderTheSystemsLimitIsWritten) {
  ScratchFolder folder("long");
  const std::string leaf = "o.png";
  constexpr size_t kPathLength = 4086;
  // Folders of at most 200 bytes until the output's path is kPathLength bytes; none left 0 bytes long.
  fs::path deep = folder.path();
  for (size_t need; (need = kPathLength - (deep.string().size() + 1 + leaf.size())) != 0;) {
    const size_t name = need - 1 <= 200 ? need - 1 : need - 201 == 1 ? 199 : 200;
    deep /= std::string(name, 'd');
    fs::create_directory(deep);
  }
  const fs::path output = deep / leaf;
  ASSERT_EQ(output.string().size(), kPathLength);
  for (const bool unnamed : {true, false}) {
    SetUnnamedTemporariesAllowed(unnamed);
    std::string error;
    EXPECT_TRUE(WriteFileAtomically(output.string(), unnamed ? kOld : kNew, &error)) << error;
    SetUnnamedTemporariesAllowed(true);
    EXPECT_EQ(ReadBytes(output), unnamed ? kOld : kNew);
  }
}

// /dev/stdout, /dev/fd/N and >(...) are descriptors the shell opened: the bytes go into them as
// they stand, so >> appends and a process substitution receives the file.
TEST(OutputPlacement, DescriptorsAndProcessSubstitutionsAreStreamsWrittenInto) {
  ScratchFolder folder("streams");
  SavePng(folder / "layer.png", PatternLayer(9, 7, 3));
  const std::string layer = "'" + (folder / "layer.png").string() + "'";
  const std::string at = "'" + folder.path().string() + "/";
  ASSERT_EQ(RunScript("\"$T\" " + layer + " -o " + at + "plain.png'"), 0);
  const std::string png = Slurp(folder / "plain.png");
  ASSERT_FALSE(png.empty());
  const struct {
    const char* name;
    std::string script;
    std::string file;
    std::string expected;
  } kCases[] = {
      {"/dev/stdout", "\"$T\" " + layer + " -o /dev/stdout > " + at + "stdout.png'", "stdout.png", png},
      {"/dev/fd/3", "\"$T\" " + layer + " -o /dev/fd/3 3> " + at + "fd3.png'", "fd3.png", png},
      {">(...)", "( \"$T\" " + layer + " -o >(cat) ) | cat > " + at + "substituted.png'", "substituted.png", png},
      {">> appends",
       "printf head > " + at + "appended.png'; ( \"$T\" " + layer + " -o /dev/stdout ) >> " + at + "appended.png'",
       "appended.png", "head" + png},
  };
  for (const auto& c : kCases) {
    const int status = RunScript(c.script);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << status;
    EXPECT_TRUE(Slurp(folder / c.file) == c.expected) << c.name;
  }
  EXPECT_EQ(std::vector<std::string>(), TemporariesUnder(folder.path()));
}

// Two names under -d that are links to one file, or hard links of it, would each replace what the
// other wrote: a usage error before anything renders, the file untouched.
TEST(OutputPlacement, TwoOutputsReachingOneFileAreAUsageError) {
  ScratchFolder folder("one-file");
  SavePng(folder / "a.png", PatternLayer(8, 8, 1));
  SavePng(folder / "b.png", PatternLayer(8, 8, 2));
  for (const bool hard : {false, true}) {
    const fs::path out = folder / (hard ? "hard" : "soft");
    fs::create_directories(out);
    WriteBytes(out / "t.png", kOld);
    for (const char* name : {"a.png", "b.png"}) {
      if (hard) {
        fs::create_hard_link(out / "t.png", out / name);
      } else {
        fs::create_symlink("t.png", out / name);
      }
    }
    const fs::path err = folder / "run.stderr";
    const int status =
        Wait(StartTool({(folder / "a.png").string(), (folder / "b.png").string(), "-d", out.string()}, err));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(Slurp(err).find("would both be written to"), std::string::npos) << Slurp(err);
    EXPECT_EQ(ReadBytes(out / "t.png"), kOld);
  }
}

// Installs, in a child about to run the tool, a filter under which every openat(2) with O_TMPFILE
// fails with EOPNOTSUPP, as on a file system without unnamed files: the tool then writes named
// temporaries, which only its cleanup removes. False where no such filter can be installed.
bool RefuseUnnamedFiles() {
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
  constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#else
  constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#endif
  // Both are little-endian: the flags argument's low 32 bits come first, and O_TMPFILE's own bit
  // (the flag less O_DIRECTORY) lies among them.
  constexpr uint32_t kUnnamedBit = O_TMPFILE & ~O_DIRECTORY;
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
  return false;
#endif
}

// Whether a child can refuse itself unnamed files here (the filter is the kernel's, and some
// sandboxes forbid it).
bool UnnamedFilesCanBeRefused() {
  const pid_t child = fork();
  if (child == 0) {
    if (!RefuseUnnamedFiles()) _exit(2);
    const int fd = open("/tmp", O_TMPFILE | O_WRONLY, 0600);
    _exit(fd < 0 && errno == EOPNOTSUPP ? 0 : 3);
  }
  const int status = Wait(child);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits until `count` entries have been created in the folder that `watch` looks at; false when the
// process behind `pidfd` ends first. No clock: each wait is for the next event of either.
bool AwaitCreations(int watch, int pidfd, int count) {
  alignas(inotify_event) char events[4096];
  while (count > 0) {
    pollfd ready[] = {{watch, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if ((ready[0].revents & POLLIN) != 0) {
      const ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if ((event->mask & IN_CREATE) != 0) --count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    } else if (ready[1].revents != 0) {
      return false;
    }
  }
  return true;
}

// How the tool's temporaries are made in a run of InterruptBatches: named ones (a folder that takes
// no unnamed file) are in the cleanup table for their whole write; unnamed ones get a name, and a
// place in the table, only while they replace an old file.
enum class Temporaries { kNamed, kUnnamedReplacing, kUnnamedNew };

struct Interrupt {
  int signalNumber;
  Temporaries temporaries;
};

// The signals whose default action ends a run, every one of which the tool catches.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPROF};

// Runs a batch for each of `interrupts` and sends its signal the moment the batch's k-th output is
// being placed (k from early to late in the batch): no temporary file is left, every output is the
// old file or a whole new one, the run ends by that very signal, and nothing is printed once it
// has come. The batch's last input is a FIFO that this test holds open and never writes, so the
// batch is still running when each signal lands; no clock decides when that is.
void InterruptBatches(const std::vector<Interrupt>& interrupts) {
  ScratchFolder folder("signals");
  constexpr int kOutputs = 8;
  std::vector<std::string> inputs = NoisyInputs(folder, kOutputs, 900);
  const fs::path held = folder / "held.png";
  ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
  inputs.push_back(held.string());
  for (size_t round = 0; round < interrupts.size(); ++round) {
    const Interrupt& run = interrupts[round];
    const int placed = 1 + static_cast<int>(round % kOutputs);
    const char* kind = run.temporaries == Temporaries::kNamed              ? "named"
                       : run.temporaries == Temporaries::kUnnamedReplacing ? "unnamed, replacing"
                                                                           : "unnamed, new";
    SCOPED_TRACE("signal " + std::to_string(run.signalNumber) + ", " + kind + " temporaries, at output " +
                 std::to_string(placed));
    const fs::path out = folder / ("run" + std::to_string(round));
    fs::create_directories(out);
    if (run.temporaries != Temporaries::kUnnamedNew) {
      for (const std::string& input : inputs) WriteBytes(out / fs::path(input).filename(), kOld);
    }
    // Every output placed creates one entry: its named temporary, the name an unnamed one takes
    // before it is renamed over the old file, or the new file itself.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
    // Held open for writing and never written: the tool's read of it waits until the signal.
    const int hold = open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(hold, 0);
    std::vector<std::string> args = {"-q", "--composite", "--jobs", "4", "-d", out.string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const fs::path err = folder / "run.stderr";
    const pid_t tool = StartTool(args, err, -1, [&run] {
      if (run.temporaries == Temporaries::kNamed && !RefuseUnnamedFiles()) _exit(126);
    });
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, tool, 0));
    ASSERT_GE(pidfd, 0) << std::strerror(errno);
    const bool reached = AwaitCreations(watch, pidfd, placed);
    kill(tool, run.signalNumber);
    const int status = Wait(tool);
    close(pidfd);
    close(hold);
    close(watch);
    EXPECT_TRUE(reached) << "the run ended before its output " << placed << " was placed: " << Slurp(err);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == run.signalNumber) << "status " << status;
    EXPECT_EQ(Slurp(err), "");
    EXPECT_EQ(std::vector<std::string>(), TemporariesUnder(out));
    for (const auto& entry : fs::directory_iterator(out)) {
      if (ReadBytes(entry.path()) == kOld) continue;
      minihost::RgbaImage image;
      std::string error;
      EXPECT_TRUE(ReadPng(entry.path().string(), &image, &error)) << entry.path() << ": " << error;
    }
  }
}

// Unnamed temporaries, on this folder's file system: every ending signal while old files are being
// replaced, and SIGKILL too where the outputs are new (only an unnamed file that has no name yet
// survives no SIGKILL).
TEST(OutputPlacement, EverySignalThatEndsARunLeavesNothingAndSaysNothing) {
  ScratchFolder probeFolder("probe");
  const int probe = open(probeFolder.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files: the named run covers it";
  close(probe);
  std::vector<Interrupt> interrupts;
  for (const int signalNumber : kEndingSignals) interrupts.push_back({signalNumber, Temporaries::kUnnamedReplacing});
  for (const int signalNumber : {SIGRTMIN + 2, SIGRTMAX}) {
    interrupts.push_back({signalNumber, Temporaries::kUnnamedReplacing});
  }
  for (const int signalNumber : {SIGKILL, SIGTERM, SIGINT}) interrupts.push_back({signalNumber, Temporaries::kUnnamedNew});
  InterruptBatches(interrupts);
}

// Named temporaries, as a folder that takes no unnamed file gets: every ending signal meets one
// being written. (A worker whose placing sees the interrupt hands its slot back armed for the
// handler and must not free it on its way out: a handler that has not reached that slot yet would
// find it free and leave the file.)
TEST(OutputPlacement, EverySignalRemovesTheNamedTemporaryBeingWritten) {
  if (!UnnamedFilesCanBeRefused()) GTEST_SKIP() << "no seccomp filter can refuse the tool unnamed files here";
  std::vector<Interrupt> interrupts;
  for (const int signalNumber : kEndingSignals) interrupts.push_back({signalNumber, Temporaries::kNamed});
  interrupts.push_back({SIGRTMIN + 2, Temporaries::kNamed});
  InterruptBatches(interrupts);
}

// Standard error whose reader has gone (SIGPIPE) and a file-size limit (SIGXFSZ) fail the write
// they hit, with a message where one can still be read, instead of killing the batch: the other
// outputs are written and the run exits 1.
TEST(OutputPlacement, AVanishedReaderAndAFileSizeLimitFailOneWriteNotTheBatch) {
  ScratchFolder folder("write-signals");
  WriteBytes(folder / "bad.png", kOld);
  SavePng(folder / "small.png", PatternLayer(8, 8, 1));
  const std::vector<std::string> large = NoisyInputs(folder, 1, 300);

  // The batch's first message goes to a pipe nobody reads.
  int gone[2];
  ASSERT_EQ(pipe(gone), 0);
  close(gone[0]);
  const fs::path piped = folder / "piped";
  const int pipeStatus = Wait(StartTool({"--composite", "--jobs", "1", (folder / "bad.png").string(),
                                         (folder / "small.png").string(), large[0], "-d", piped.string()},
                                        {}, gone[1]));
  close(gone[1]);
  EXPECT_TRUE(WIFEXITED(pipeStatus) && WEXITSTATUS(pipeStatus) == 1) << pipeStatus;
  EXPECT_TRUE(fs::is_regular_file(piped / "small.png"));
  EXPECT_TRUE(fs::is_regular_file(piped / "noisy0.png"));

  // Files may grow to 64 KiB: the small glow fits, the noisy one does not.
  const fs::path limited = folder / "limited";
  const fs::path err = folder / "run.stderr";
  const int limitStatus = Wait(StartTool(
      {"--composite", "--jobs", "1", large[0], (folder / "small.png").string(), "-d", limited.string()}, err, -1, [] {
        const rlimit fileSize{64 << 10, 64 << 10};
        setrlimit(RLIMIT_FSIZE, &fileSize);
      }));
  EXPECT_TRUE(WIFEXITED(limitStatus) && WEXITSTATUS(limitStatus) == 1) << limitStatus;
  EXPECT_NE(Slurp(err).find("noisy0.png: cannot write: File too large"), std::string::npos) << Slurp(err);
  EXPECT_TRUE(fs::is_regular_file(limited / "small.png"));
  EXPECT_FALSE(fs::exists(limited / "noisy0.png"));
  EXPECT_EQ(std::vector<std::string>(), TemporariesUnder(folder.path()));
}

}  // namespace
}  // namespace outerglow
