// The tool's streams against hostile input: standard input that is one of the outputs, raw frames
// that end early, numbered outputs that reach one file, a standard output that fails, and named
// files that hold several PNGs.
#include <gtest/gtest.h>

#include "EndToEndRig.h"
#include "MeasuredRun.h"

namespace outerglow {
namespace {

using namespace endtoend;

// A raw frame that ends early holds what arrived, not the frame it announced: 4 bytes of a
// 30000 x 30000 frame fail with their count, and the 3.6 GB of the frame are never touched.
TEST_F(EndToEnd, AShortRawFrameHoldsOnlyTheBytesThatArrived) {
  if (!OG_MEASURES_MEMORY) GTEST_SKIP() << "resident sizes mean little under a sanitizer";
  ScratchFolder folder("short-raw-frame");
  testing::WriteBytes(folder / "four.raw", {1, 2, 3, 4});
  const testing::MeasuredRun run =
      testing::RunMeasured(OG_TOOL_BINARY, {"--max-memory", "64G", "--raw", "30000x30000", "-", "-o", "-"},
                           folder.path(), 0, folder / "four.raw");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("standard input, frame 1: ends 4 bytes into frame 1, which needs 3600000000 bytes"),
            std::string::npos)
      << run.err;
  // The program, its module and its threads' stacks; far below the frame's size.
  constexpr uint64_t kMostResident = uint64_t{256} << 20;
  EXPECT_LT(run.peakBytes, kMostResident);
}

// A standard output that fails in the middle of a run, as a full disk, a closed descriptor or a
// reader that has gone: the write that failed says so with its reason, once, and nothing follows.
TEST_F(EndToEnd, AFailedWriteToStandardOutputIsOneMessageWithItsReason) {
  ScratchFolder folder("stdout-fails");
  const fs::path layer = folder / "layer.png";
  SavePng(layer, PatternLayer(16, 12, 3));
  const std::string png = Slurp(layer);
  std::ofstream(folder / "three.png", std::ios::binary) << png << png << png;
  // Raw frames larger than standard output's buffer: the first frame's write is the one that fails.
  testing::WriteBytes(folder / "frames.raw", std::vector<uint8_t>(3 * 64 * 64 * 4, 0x80));
  const std::string tool = Quote(OG_TOOL_BINARY);
  const std::string stream = tool + " - -o - <" + Quote((folder / "three.png").string());
  const std::string raw = tool + " --raw 64x64 - -o - <" + Quote((folder / "frames.raw").string());
  const std::string file = tool + " " + Quote(layer.string()) + " -o -";
  // The reader closes its end before it lets the tool read anything: the first write meets no
  // reader. The tool's own status is the command's.
  const std::string fifo = Quote((folder / "input.fifo").string());
  const std::string status = Quote((folder / "status").string());
  const auto vanished = [&](const std::string& input) {
    return "mkfifo " + fifo + " && { " + tool + " - -o - <" + fifo + "; echo $? >" + status +
           "; } | { exec 0<&-; cat " + Quote(input) + " >" + fifo + "; }; exit $(cat " + status + ")";
  };
  const struct {
    const char* name;
    std::string command;
    const char* message;
  } kCases[] = {
      {"a stream on a full disk", stream + " >/dev/full", "standard output, image 1: cannot write: No space left"},
      {"a stream on a closed descriptor", stream + " >&-", "standard output, image 1: cannot write: Bad file"},
      {"a stream to a reader that has gone", vanished((folder / "three.png").string()),
       "standard output, image 1: cannot write: Broken pipe"},
      {"raw frames on a full disk", raw + " >/dev/full", "standard output, frame 1: cannot write: No space left"},
      {"raw frames on a closed descriptor", raw + " >&-", "standard output, frame 1: cannot write: Bad file"},
      {"a file's result on a full disk", file + " >/dev/full", "standard output: cannot write: No space left"},
      {"a file's result on a closed descriptor", file + " >&-", "standard output: cannot write: Bad file"},
  };
  for (const auto& c : kCases) {
    std::error_code ignored;
    fs::remove(folder / "input.fifo", ignored);
    const ToolRun run = RunProgram("/bin/sh", {"-c", c.command}, folder.path());
    EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.rfind(std::string("outer-glow: ") + c.message, 0), 0u) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
  }
}

// A regular file on standard input is an input like a named one: an output that would replace it,
// under -o or as one of the numbered names of -d, through a link or a hard link, is refused before
// anything renders, and the file keeps its bytes.
TEST_F(EndToEnd, AnOutputThatIsTheFileOnStandardInputIsRefused) {
  ScratchFolder folder("stdin-is-output");
  const fs::path input = folder / "in.png";
  SavePng(input, PatternLayer(12, 10, 4));
  const std::string bytes = Slurp(input);
  const fs::path numbered = folder / "numbered";
  const fs::path linked = folder / "linked";
  fs::create_directories(numbered);
  fs::create_directories(linked);
  fs::copy_file(input, numbered / "frame-000001.png");
  fs::create_symlink(input, folder / "link.png");
  fs::create_hard_link(input, folder / "hard.png");
  fs::create_symlink(input, linked / "frame-000003.png");
  const struct {
    const char* name;
    std::vector<std::string> args;
    fs::path stdinFile;
    std::string message;
  } kCases[] = {
      {"-o the file itself", {"-", "-o", input.string()}, input,
       input.string() + " would overwrite its input standard input"},
      {"-o a link to it", {"-", "-o", (folder / "link.png").string()}, input,
       "would overwrite its input standard input"},
      {"-o a hard link to it", {"-", "-o", (folder / "hard.png").string()}, input,
       "would overwrite its input standard input"},
      {"-d where it is the first numbered name", {"-", "-d", numbered.string()}, numbered / "frame-000001.png",
       (numbered / "frame-000001.png").string() + " would overwrite its input standard input"},
      {"-d where a later numbered name links to it", {"-", "-d", linked.string()}, input,
       (linked / "frame-000003.png").string() + " would overwrite its input standard input"},
  };
  for (const auto& c : kCases) {
    const ToolRun run = RunTool(c.args, folder.path(), "", c.stdinFile);
    EXPECT_EQ(run.exitCode, 2) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(Slurp(c.stdinFile), bytes) << c.name;
  }
  EXPECT_FALSE(fs::exists(linked / "frame-000001.png")) << "nothing is rendered";
  // A numbered name that is another file, or a name the stream never writes, is no clash.
  fs::create_symlink(input, numbered / "frame-0000002.png");
  const ToolRun elsewhere = RunTool({"-", "-d", numbered.string()}, folder.path(), "", input);
  EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
  EXPECT_EQ(Slurp(input), bytes);
}

// A stream's numbered names claim the files they reach as they are placed: a name that leads to
// the file an earlier frame was written to ends the stream with both named, the frames before it
// kept as they were written, none after it written.
TEST_F(EndToEnd, NumberedStreamOutputsThatReachOneFileEndTheStream) {
  ScratchFolder folder("numbered-clash");
  std::ofstream stream(folder / "three.png", std::ios::binary);
  for (int i = 0; i < 3; ++i) {
    SavePng(folder / "one.png", PatternLayer(10 + 3 * i, 8 + i, static_cast<uint32_t>(i + 1)));
    stream << Slurp(folder / "one.png");
  }
  stream.close();
  const ToolRun reference =
      RunTool({"-", "-d", (folder / "reference").string()}, folder.path(), "", folder / "three.png");
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  const auto result = [&](int image) {
    return Slurp(folder / "reference" / ("frame-00000" + std::to_string(image) + ".png"));
  };
  const std::string before = "not a result";
  const struct {
    const char* name;
    const char* target;  // what frame-000001.png is made
    bool hardLink;
    int clash;           // the frame that reaches a claimed file
    std::map<std::string, std::string> files;  // what the folder holds after
  } kCases[] = {
      {"a link to the next numbered name", "frame-000002.png", false, 2, {{"frame-000002.png", result(1)}}},
      {"a dangling link to a later numbered name", "frame-000003.png", false, 3,
       {{"frame-000002.png", result(2)}, {"frame-000003.png", result(1)}}},
      {"a hard link to the next numbered name", "frame-000002.png", true, 2,
       {{"frame-000001.png", result(1)}, {"frame-000002.png", before}}},
  };
  for (const auto& c : kCases) {
    const fs::path out = folder / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    if (c.hardLink) {
      std::ofstream(out / c.target, std::ios::binary) << before;
      fs::create_hard_link(out / c.target, out / "frame-000001.png");
    } else {
      fs::create_symlink(c.target, out / "frame-000001.png");
    }
    const ToolRun run = RunTool({"-", "-d", out.string()}, folder.path(), "", folder / "three.png");
    EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.err;
    const std::string clashing = (out / ("frame-00000" + std::to_string(c.clash) + ".png")).string();
    EXPECT_NE(run.err.find(clashing + ": reaches the file that image 1 was written to as " +
                           (out / "frame-000001.png").string()),
              std::string::npos)
        << c.name << ": " << run.err;
    for (const auto& [name, bytes] : c.files) EXPECT_TRUE(Slurp(out / name) == bytes) << c.name << ": " << name;
    for (int later = c.clash + 1; later <= 3; ++later) {
      EXPECT_FALSE(fs::exists(out / ("frame-00000" + std::to_string(later) + ".png"))) << c.name << ": " << later;
    }
  }
}

// A named file that holds several PNGs back to back is read as the stream it is, as the same bytes
// on standard input are: -d gives its images the stream's numbered names after the file's, -o -
// writes them all, -o FILE keeps the first and refuses the second once. A file of one PNG, with
// bytes after it that are no PNG, is still one image under its own name; in a batch, where each
// input has one result, a file of several fails with the reason.
TEST_F(EndToEnd, ANamedFileOfSeveralPngsIsReadAsTheStreamItIs) {
  ScratchFolder folder("named-stream");
  std::ofstream stream(folder / "three.png", std::ios::binary);
  for (int i = 0; i < 3; ++i) {
    SavePng(folder / "one.png", PatternLayer(9 + 2 * i, 7 + i, static_cast<uint32_t>(i + 5)));
    stream << Slurp(folder / "one.png");
  }
  stream.close();
  std::ofstream(folder / "one.png", std::ios::binary | std::ios::app) << "not a PNG";
  const ToolRun reference =
      RunTool({"-", "-d", (folder / "reference").string()}, folder.path(), "", folder / "three.png");
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  std::vector<std::string> results;
  for (int image = 1; image <= 3; ++image) {
    results.push_back(Slurp(folder / "reference" / ("frame-00000" + std::to_string(image) + ".png")));
  }
  const std::string named = (folder / "three.png").string();
  const fs::path out = folder / "out";
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::map<std::string, std::string> files;  // in `out`
    std::string standardOutput;
    std::string message;  // the one line of standard error, when there is one
  } kCases[] = {
      {"-d", {named, "-d", out.string()}, 0,
       {{"three-000001.png", results[0]}, {"three-000002.png", results[1]}, {"three-000003.png", results[2]}}, "", ""},
      {"-o -", {named, "-o", "-"}, 0, {}, results[0] + results[1] + results[2], ""},
      {"-o FILE", {named, "-o", (out / "one.png").string()}, 1, {{"one.png", results[0]}}, "",
       (out / "one.png").string() + ": holds the first image; the input has another"},
      {"one PNG and other bytes", {(folder / "one.png").string(), "-d", out.string()}, 0, {{"one.png", ""}}, "", ""},
      // A batch writes one result per input: such a file fails on its own, the others are written.
      {"in a batch", {named, (folder / "one.png").string(), "-d", out.string()}, 1, {{"one.png", ""}}, "",
       named + ": holds several PNGs back to back, and a batch writes one result per input"},
  };
  for (const auto& c : kCases) {
    fs::remove_all(out);
    fs::create_directories(out);
    const ToolRun run = RunTool(c.args, folder.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
      entries.push_back(entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected;
    for (const auto& [name, bytes] : c.files) {
      expected.push_back(name);
      if (!bytes.empty()) {
        EXPECT_TRUE(Slurp(out / name) == bytes) << c.name << ": " << name;
      }
    }
    EXPECT_EQ(entries, expected) << c.name;
    EXPECT_TRUE(run.out == c.standardOutput) << c.name;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.message.empty() ? 0 : 1)
        << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
  }
}

}  // namespace
}  // namespace outerglow
