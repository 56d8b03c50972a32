// Where outer-glow's results land: nothing half-written on a failure, devices, FIFOs and links
// written through, a replaced file's mode kept. (Interrupted batches: OutputPlacementTest.cpp's
// table of signals, each sent at a moment the tool itself shows.)
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <thread>
#include <vector>

#include "EndToEndRig.h"

namespace outerglow {
namespace {

using namespace endtoend;

TEST_F(EndToEnd, FailuresExitOneAndLeaveNothingHalfDone) {
  ScratchFolder folder("failures");
  // A layer of noise: its composite barely compresses, so the file is far larger than the limit below.
  minihost::RgbaImage noisy = PatternLayer(200, 150, 9);
  for (size_t i = 0; i < noisy.pixels.size(); i += 4) noisy.pixels[i + 3] = static_cast<uint8_t>(noisy.pixels[i] | 1);
  SavePng(folder / "layer.png", noisy);
  testing::WriteBytes(folder / "old.png", {'o', 'l', 'd'});
  testing::WriteBytes(folder / "text.png", {'h', 'e', 'l', 'l', 'o'});
  testing::WriteBytes(folder / "file", {'x'});
  const std::string layer = (folder / "layer.png").string();
  const std::vector<std::string> before = folder.Entries();

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string shellPrefix;
    const char* message;
  } kCases[] = {
      {"non-PNG input", {(folder / "text.png").string(), "-o", (folder / "old.png").string()}, "",
       "text.png: not a PNG file"},
      {"missing input", {(folder / "none.png").string(), "-o", (folder / "old.png").string()}, "",
       "none.png: cannot open"},
      {"output folder is a file", {layer, "-o", (folder / "file" / "out.png").string()}, "", "cannot create a file in"},
      {"batch folder is a file", {layer, "-d", (folder / "file" / "dir").string()}, "", "cannot make the output folder"},
      // Writes past 16 blocks fail even for root; the signal would otherwise end the tool.
      {"disk full half-way", {"--composite", layer, "-o", (folder / "old.png").string()},
       "ulimit -f 16; trap '' XFSZ; ", "old.png: cannot write"},
      {"no module", {"--module", (folder / "nowhere.vlx").string(), layer, "-o", (folder / "old.png").string()}, "",
       "nowhere.vlx"},
  };
  for (const auto& c : kCases) {
    const ToolRun run = RunTool(c.args, folder.path(), c.shellPrefix);
    EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(folder.Entries(), before) << c.name;  // no temporary file, no partial output
    EXPECT_EQ(Slurp(folder / "old.png"), "old") << c.name;
  }
}

// What sits at -o stays what it was: a device node stays a node, a FIFO's reader gets the PNG, a
// link stays a link and its target gets the PNG; no temporary file is left anywhere.
TEST_F(EndToEnd, DevicesFifosAndLinksAtTheOutputAreWrittenThroughNotReplaced) {
  ScratchFolder folder("hostile-outputs");
  const minihost::RgbaImage layer = PatternLayer(12, 9, 3);
  SavePng(folder / "layer.png", layer);
  const minihost::RgbaImage glow = HostGlow(layer, minihost::EffectSettings{});
  const std::string input = (folder / "layer.png").string();
  fs::create_directories(folder / "devs");
  const bool madeDevice = mknod((folder / "devs" / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_directories(folder / "elsewhere");
  testing::WriteBytes(folder / "elsewhere" / "real.png", {'o', 'l', 'd'});
  fs::create_symlink("elsewhere/real.png", folder / "link.png");

  if (madeDevice) {
    const ToolRun run = RunTool({input, "-o", (folder / "devs" / "null").string()}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(folder / "devs" / "null")));
  }
  const ToolRun toDevNull = RunTool({input, "-o", "/dev/null"}, folder.path());
  EXPECT_EQ(toDevNull.exitCode, 0) << toDevNull.err;
  EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));

  // The FIFO's reader is this test, on a thread: its open waits for the tool's, and its read ends
  // when the tool closes the FIFO, so the copy is whole once the thread is joined.
  const int fifoItself = open((folder / "fifo").c_str(), O_PATH | O_CLOEXEC);  // neither reads nor writes
  ASSERT_GE(fifoItself, 0);
  std::string fromFifo;
  std::thread reader([&fromFifo, fifo = folder / "fifo"] {
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) fromFifo.append(buffer, static_cast<size_t>(got));
    close(fd);
  });
  const ToolRun toFifo = RunTool({input, "-o", (folder / "fifo").string()}, folder.path());
  // A tool that never opened the FIFO (or put something else at its name) leaves the reader
  // waiting in open: a writer of our own on the FIFO itself, closed at once, lets it go.
  const int unblock = open(("/proc/self/fd/" + std::to_string(fifoItself)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (unblock >= 0) close(unblock);
  close(fifoItself);
  reader.join();
  EXPECT_EQ(toFifo.exitCode, 0) << toFifo.err;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder / "fifo")));
  testing::WriteBytes(folder / "elsewhere" / "from-fifo.png", std::vector<uint8_t>(fromFifo.begin(), fromFifo.end()));
  ExpectSameImage(Load(folder / "elsewhere" / "from-fifo.png"), glow, "through the FIFO");

  const ToolRun toLink = RunTool({input, "-o", (folder / "link.png").string()}, folder.path());
  EXPECT_EQ(toLink.exitCode, 0) << toLink.err;
  EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
  ExpectSameImage(Load(folder / "elsewhere" / "real.png"), glow, "through the link");

  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".outer-glow-", 0), std::string::npos) << entry.path();
  }
}

// Replacing an output keeps the mode its owner gave it.
TEST_F(EndToEnd, AReplacedOutputKeepsItsMode) {
  ScratchFolder folder("mode");
  SavePng(folder / "layer.png", PatternLayer(10, 10, 1));
  testing::WriteBytes(folder / "out.png", {'o', 'l', 'd'});
  fs::permissions(folder / "out.png", fs::perms::owner_read | fs::perms::owner_write);
  const ToolRun run = RunTool({(folder / "layer.png").string(), "-o", (folder / "out.png").string()}, folder.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fs::status(folder / "out.png").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace outerglow
