// Output placement against a hostile folder: planted links at temporary names, devices, FIFOs and
// links at the output, replaced files' modes and owners, outputs that are inputs, and the table of
// temporary files that an interrupt empties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "place/InterruptCleanup.h"
#include "place/OutputFile.h"
#include "place/TemporaryNames.h"
#include "TestPng.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

const std::vector<uint8_t> kSecret = {'s', 'e', 'c', 'r', 'e', 't'};
const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', 1, 2, 3};

// Names chosen by the test for named temporary files (the only kind while it lasts, as on a file
// system without unnamed ones); random names and unnamed files come back when it ends, however it ends.
struct InjectedNames {
  explicit InjectedNames(std::vector<std::string> names) {
    SetUnnamedTemporariesAllowed(false);
    SetTemporaryNameSource([names, next = size_t{0}]() mutable {
      return next < names.size() ? names[next++] : names.back();
    });
  }
  ~InjectedNames() {
    SetTemporaryNameSource({});
    SetUnnamedTemporariesAllowed(true);
  }
};

TEST(WriteFileAtomically, ReplacesWholeOrLeavesTheOldFile) {
  ScratchFolder folder("atomic");
  const fs::path target = folder / "out.png";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target.string(), {1, 2, 3}, &error)) << error;
  ASSERT_TRUE(WriteFileAtomically(target.string(), {4, 5}, &error)) << error;
  EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.png"});

  // A folder that cannot exist (its parent is a file), a name with a trailing slash (which asks for a
  // folder), and a target that is a folder.
  EXPECT_FALSE(WriteFileAtomically((target / "inner.png").string(), {6}, &error));
  EXPECT_NE(error.find("cannot create a file in"), std::string::npos) << error;
  EXPECT_FALSE(WriteFileAtomically((folder / "new.png").string() + "/", {6}, &error));
  fs::create_directory(folder / "taken");
  EXPECT_FALSE(WriteFileAtomically((folder / "taken").string(), {6}, &error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"out.png", "taken"}));
}

TEST(TemporaryNames, AreHiddenShortAndUnpredictable) {
  const std::string first = NextTemporaryName();
  const std::string second = NextTemporaryName();
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(name.rfind(kTemporaryPrefix, 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string(kTemporaryPrefix).size() + 16 + 4) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
  }
}

// Names already taken by someone else's files (on Windows, where links need privileges, this is
// how a name is planted): the exclusive create passes them by and never writes into them.
TEST(WriteFileAtomically, TakenTemporaryNamesAreNeverWrittenInto) {
  ScratchFolder folder("taken-names");
  const std::vector<std::string> taken = {".outer-glow-taken1.tmp", ".outer-glow-taken2.tmp"};
  for (const std::string& name : taken) WriteBytes(folder / name, kSecret);
  {
    InjectedNames injected({taken[0], taken[1], ".outer-glow-free.tmp"});
    std::string error;
    ASSERT_TRUE(WriteFileAtomically((folder / "out.png").string(), kPng, &error)) << error;
  }
  for (const std::string& name : taken) EXPECT_EQ(ReadBytes(folder / name), kSecret) << name;
  EXPECT_EQ(ReadBytes(folder / "out.png"), kPng);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{taken[0], taken[1], "out.png"}));
}

#if !defined(_WIN32)

// Every entry under `folder`, links listed as themselves, sorted.
std::vector<std::string> NamesUnder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Plant(const fs::path& link, const fs::path& victim) { fs::create_symlink(victim, link); }

// Another user who can write to the output folder plants links at every name the old scheme
// (process id and counter) would pick, and at the first names the generator returns here: the tool
// creates none of them, writes through none, and its output is a regular file of its own.
TEST(WriteFileAtomically, PlantedLinksAtTemporaryNamesAreNeverFollowed) {
  ScratchFolder folder("planted");
  const fs::path victim = folder / "victim";
  WriteBytes(victim, kSecret);
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> planted;
  for (int n = 0; n < 1000; ++n) {
    planted.push_back(std::string(kTemporaryPrefix) + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp");
  }
  const std::vector<std::string> guessed = {".outer-glow-guess1.tmp", ".outer-glow-guess2.tmp", ".outer-glow-guess3.tmp"};
  planted.insert(planted.end(), guessed.begin(), guessed.end());
  for (const std::string& name : planted) Plant(folder / name, victim);
  // A dangling link too: O_CREAT through it would create the file it names.
  Plant(folder / ".outer-glow-dangling.tmp", folder / "created-through-link");

  std::vector<std::string> names = guessed;
  names.insert(names.begin() + 1, ".outer-glow-dangling.tmp");
  names.push_back(".outer-glow-fresh.tmp");
  {
    InjectedNames injected(names);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically((folder / "out.png").string(), kPng, &error)) << error;
  }
  EXPECT_EQ(ReadBytes(victim), kSecret);
  EXPECT_FALSE(fs::exists(folder / "created-through-link"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "out.png")));
  EXPECT_EQ(ReadBytes(folder / "out.png"), kPng);
  for (const std::string& name : planted) {
    ASSERT_TRUE(fs::is_symlink(folder / name)) << name;
    EXPECT_EQ(fs::read_symlink(folder / name), victim) << name;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / ".outer-glow-fresh.tmp")));

  // Every name the generator offers taken: the write fails, and still nothing is followed.
  InjectedNames onlyTaken({guessed.front()});
  std::string error;
  EXPECT_FALSE(WriteFileAtomically((folder / "second.png").string(), kPng, &error));
  EXPECT_NE(error.find("every temporary name tried was taken"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(victim), kSecret);
  EXPECT_FALSE(fs::exists(folder / "second.png"));
}

// What already sits at the output decides how it is written: nodes and FIFOs are streamed into
// and stay what they are; links are written through to their final target and stay links.
TEST(WriteFileAtomically, DevicesAndFifosAreStreamedIntoAndLinksWrittenThrough) {
  ScratchFolder folder("nodes");
  // A copy of /dev/null (character device 1, 3), which needs root, as the tool may be run.
  const fs::path nullCopy = folder / "null";
  const bool madeDevice = mknod(nullCopy.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_directories(folder / "real");
  WriteBytes(folder / "real" / "target.png", kSecret);
  fs::create_directories(folder / "links");
  fs::create_symlink("../real/target.png", folder / "links" / "hop");
  fs::create_symlink("links/hop", folder / "out.png");       // two relative hops to the real file
  fs::create_symlink("real/new.png", folder / "dangling.png");  // a link whose target is not there yet
  fs::create_symlink("fifo", folder / "to-fifo");
  fs::create_symlink("loop-b", folder / "loop-a");
  fs::create_symlink("loop-a", folder / "loop-b");

  std::string error;
  if (madeDevice) {
    EXPECT_TRUE(WriteFileAtomically(nullCopy.string(), kPng, &error)) << error;
    struct stat after {};
    ASSERT_EQ(lstat(nullCopy.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, makedev(1, 3));
  }
  EXPECT_TRUE(WriteFileAtomically("/dev/null", kPng, &error)) << error;
  EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));

  for (const char* fifoName : {"fifo", "to-fifo"}) {
    std::vector<uint8_t> received;
    std::thread reader([&] { received = ReadBytes(folder / "fifo"); });
    EXPECT_TRUE(WriteFileAtomically((folder / fifoName).string(), kPng, &error)) << fifoName << ": " << error;
    reader.join();
    EXPECT_EQ(received, kPng) << fifoName;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder / "fifo"))) << fifoName;
  }

  ASSERT_TRUE(WriteFileAtomically((folder / "out.png").string(), kPng, &error)) << error;
  EXPECT_EQ(ReadBytes(folder / "real" / "target.png"), kPng);
  EXPECT_EQ(fs::read_symlink(folder / "out.png"), "links/hop");
  EXPECT_EQ(fs::read_symlink(folder / "links" / "hop"), "../real/target.png");
  ASSERT_TRUE(WriteFileAtomically((folder / "dangling.png").string(), kPng, &error)) << error;
  EXPECT_EQ(ReadBytes(folder / "real" / "new.png"), kPng);
  EXPECT_TRUE(fs::is_symlink(folder / "dangling.png"));

  EXPECT_FALSE(WriteFileAtomically((folder / "loop-a").string(), kPng, &error));
  EXPECT_NE(error.find("too many levels of symbolic links"), std::string::npos) << error;
  fs::remove(folder / "loop-a");  // the folder listing below would trip over the loop
  fs::remove(folder / "loop-b");

  std::vector<std::string> expected = {"dangling.png", "fifo", "links", "links/hop", "out.png",
                                       "real", "real/new.png", "real/target.png", "to-fifo"};
  if (madeDevice) expected.insert(expected.begin() + 4, "null");
  EXPECT_EQ(NamesUnder(folder.path()), expected);  // no temporary file left anywhere
}

// A replaced file keeps what its owner set: the permission bits, and (as root) owner and group.
TEST(WriteFileAtomically, ReplacedFilesKeepTheirModeAndOwner) {
  ScratchFolder folder("modes");
  const bool root = geteuid() == 0;
  const struct {
    mode_t mode;
    uid_t owner;
    gid_t group;
  } kCases[] = {{0600, 0, 0}, {0640, 1234, 5678}, {0751, 4321, 0}, {04755, 0, 0}};
  for (const auto& c : kCases) {
    const fs::path target = folder / "kept.png";
    WriteBytes(target, kSecret);
    if (root) {
      ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
    }
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);  // after the owner, whose change clears set-ID bits
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target.string(), kPng, &error)) << error;
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode) << std::oct << c.mode;
    if (root) {
      EXPECT_EQ(after.st_uid, c.owner);
      EXPECT_EQ(after.st_gid, c.group);
    }
    EXPECT_EQ(ReadBytes(target), kPng);
  }
  // A new file gets 0666 less the umask.
  const mode_t oldMask = umask(027);
  std::string error;
  EXPECT_TRUE(WriteFileAtomically((folder / "fresh.png").string(), kPng, &error)) << error;
  umask(oldMask);
  struct stat fresh {};
  ASSERT_EQ(stat((folder / "fresh.png").c_str(), &fresh), 0);
  EXPECT_EQ(fresh.st_mode & 07777, 0640u);
}

TEST(InputFiles, AnOutputOverwritesTheSameFileThroughAnyNameButNotAnother) {
  ScratchFolder folder("overwrite");
  WriteBytes(folder / "a.png", kSecret);
  WriteBytes(folder / "b.png", kSecret);
  fs::create_hard_link(folder / "a.png", folder / "hard.png");
  fs::create_symlink("a.png", folder / "soft.png");
  fs::create_directories(folder / "sub");
  const std::string a = (folder / "a.png").string();
  const struct {
    std::string output;
    std::string input;
    bool overwrites;
  } kCases[] = {
      {a, a, true},
      {(folder / "sub" / ".." / "a.png").string(), a, true},
      {(folder / "hard.png").string(), a, true},
      {(folder / "soft.png").string(), a, true},
      {a, (folder / "soft.png").string(), true},
      {(folder / "b.png").string(), a, false},
      {(folder / "new.png").string(), (folder / "sub" / ".." / "new.png").string(), true},  // neither exists yet
      {(folder / "new.png").string(), (folder / "other.png").string(), false},
      {"-", "-", false},
  };
  for (const auto& c : kCases) {
    const InputFiles inputs({(folder / "sub").string(), c.input});  // found among others, and named
    const std::string* overwritten = inputs.OverwrittenBy(c.output);
    EXPECT_EQ(overwritten != nullptr, c.overwrites) << c.output << " / " << c.input;
    if (overwritten != nullptr) {
      EXPECT_EQ(*overwritten, c.input);
    }
  }
}

// In a child process: files armed in the table (one by its folder's descriptor, the folder moved
// since), one let go, then the signal. The armed ones are gone, the one let go stays, and the child
// ends by the signal itself, for every signal whose default is to end the process.
TEST(InterruptCleanup, RemovesArmedFilesAndEndsWithTheSignal) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN + 1}) {
    ScratchFolder folder("interrupt" + std::to_string(signalNumber));
    WriteBytes(folder / ".outer-glow-someone-elses.tmp", kSecret);
    fs::create_directories(folder / "moving");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0};  // SIGQUIT and SIGXCPU would dump one
      setrlimit(RLIMIT_CORE, &noCore);
      InstallInterruptCleanup();
      const int moving = open((folder / "moving").c_str(), O_PATH | O_DIRECTORY);
      InFlightFile* byFolder = new InFlightFile(moving, ".outer-glow-by-folder.tmp");
      WriteBytes(folder / "moving" / ".outer-glow-by-folder.tmp", kPng);
      byFolder->Created();
      fs::rename(folder / "moving", folder / "moved");
      // Left armed on purpose: the signal comes while they are in flight.
      for (int i = 0; i < 3; ++i) {
        const fs::path path = folder / (".outer-glow-armed" + std::to_string(i) + ".tmp");
        InFlightFile* armed = new InFlightFile(path.string());
        WriteBytes(path, kPng);
        armed->Created();
      }
      {
        InFlightFile finished((folder / "finished.png").string());
        WriteBytes(folder / "finished.png", kPng);
        finished.Created();
      }
      {
        // Announced, but the name was someone else's (the exclusive create failed): let go uncreated.
        InFlightFile clashed((folder / ".outer-glow-someone-elses.tmp").string());
        EXPECT_FALSE(clashed.interrupted());
      }
      kill(getpid(), signalNumber);
      _exit(3);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << signalNumber << ", status " << status;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signalNumber);
    }
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{".outer-glow-someone-elses.tmp", "finished.png", "moved"}))
        << "signal " << signalNumber;
  }
}

TEST(InterruptCleanup, ASignalIgnoredAtStartStaysIgnored) {
  ScratchFolder folder("ignored");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGHUP, SIG_IGN);  // as nohup leaves it
    InstallInterruptCleanup();
    InFlightFile armed((folder / "kept.tmp").string());
    WriteBytes(folder / "kept.tmp", kPng);
    armed.Created();
    kill(getpid(), SIGHUP);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"kept.tmp"});
}

#endif

}  // namespace
}  // namespace outerglow
