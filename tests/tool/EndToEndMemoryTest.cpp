// What outer-glow holds in memory: hostile inputs failing at once within a bounded address
// space, the memory budget, and a layer past 2 GiB a buffer.
#include <gtest/gtest.h>

#include "EndToEndRig.h"
#include "MeasuredRun.h"

namespace outerglow {
namespace {

using namespace endtoend;

// Inputs that are endless, noise, or bombs: each fails at once with its reason, within an address
// space far smaller than the old reads and decodes took (16 GB for /dev/zero, 3.5 GB a bomb).
TEST_F(EndToEnd, HostileInputsFailAtOnceWithinBoundedMemory) {
  ScratchFolder folder("hostile-inputs");
  // 30000 x 30000 1-bit grey, a 55,000-byte ancillary chunk, 100-odd bytes of deflated zeros.
  std::vector<uint8_t> bomb = testing::PngSignature();
  testing::AppendChunk(bomb, "IHDR", testing::IhdrData(30000, 30000, 1, 0, false));
  testing::AppendChunk(bomb, "juNk", std::vector<uint8_t>(55000, 'j'));
  testing::AppendChunk(bomb, "IDAT", testing::Deflate(std::vector<uint8_t>(100000, 0)));
  testing::AppendChunk(bomb, "IEND", {});
  testing::WriteBytes(folder / "bomb.png", bomb);
  testing::WriteBytes(folder / "bomb2.png", bomb);
  std::vector<uint8_t> signatureThenZeros = testing::PngSignature();
  signatureThenZeros.resize(1 << 20, 0);
  testing::WriteBytes(folder / "zeros.png", signatureThenZeros);
  const std::string out = (folder / "out").string();
  const std::string bombMessage = "damaged PNG: the image data cannot hold 30000 \xC3\x97 30000 pixels";
  const std::string limit = AddressSpaceLimit();
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string shellPrefix;
    fs::path stdinFile;
    std::vector<std::string> messages;
  } kCases[] = {
      {"/dev/zero", {"/dev/zero", "-o", out + ".png"}, limit, {}, {"/dev/zero: not a PNG file"}},
      {"/dev/urandom on standard input", {"-", "-o", out + ".png"}, limit, "/dev/urandom",
       {"standard input: not a PNG file"}},
      {"a signature, then zeros through a pipe", {"-", "-o", out + ".png"},
       limit + "cat " + Quote((folder / "zeros.png").string()) + " /dev/zero | ", {}, {"standard input, image 1: damaged PNG"}},
      {"a bomb", {(folder / "bomb.png").string(), "-o", out + ".png"}, limit, {}, {bombMessage}},
      {"a bomb on standard input", {"-", "-o", out + ".png"}, limit, folder / "bomb.png", {bombMessage}},
      {"two bombs at once", {"--jobs", "2", (folder / "bomb.png").string(), (folder / "bomb2.png").string(), "-d", out},
       limit, {}, {"bomb.png: " + bombMessage, "bomb2.png: " + bombMessage}},
  };
  for (const auto& c : kCases) {
    // A pipe from the shell prefix cannot be combined with a redirection of standard input.
    const bool piped = c.shellPrefix.find('|') != std::string::npos;
    std::string prefix = c.shellPrefix;
    ToolRun run;
    if (piped) {
      run = RunProgram("/bin/sh", {"-c", prefix + Quote(OG_TOOL_BINARY) + " - -o " + Quote(out + ".png")}, folder.path());
    } else {
      run = RunTool(c.args, folder.path(), prefix, c.stdinFile);
    }
    EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
    for (const std::string& message : c.messages) {
      EXPECT_NE(run.err.find(message), std::string::npos) << c.name << ": " << run.err;
    }
    EXPECT_EQ(run.err.find("memory"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(out + ".png")) << c.name;
  }
}

// The budget is asked before decoding: a small file stating a 30000 x 30000 layer fails at once,
// naming its need and the budget, and in a batch it fails alone while the others render.
TEST_F(EndToEnd, TheMemoryBudgetRefusesALayerLargerThanItAlone) {
  ScratchFolder folder("budget");
  testing::WriteBytes(folder / "huge.png", ZeroImagePng(30000, 30000, 1, 0, 3750, 30000));
  const minihost::RgbaImage small = PatternLayer(40, 30, 8);
  SavePng(folder / "small.png", small);
  SavePng(folder / "small2.png", PatternLayer(31, 17, 9));
  const uint64_t need = RenderMemoryNeed(30000, 30000, 30000, 30000);  // Blur 5 grows it past the cap
  const std::string figures = "needs " + ByteCountText(need) + " of memory at once, more than the budget of 1.0 GiB";

  const ToolRun alone = RunTool({"--max-memory", "1G", (folder / "huge.png").string(), "-o",
                                 (folder / "huge-glow.png").string()}, folder.path(), AddressSpaceLimit());
  EXPECT_EQ(alone.exitCode, 1) << alone.err;
  EXPECT_NE(alone.err.find("huge.png: is 30000 x 30000 pixels and its render " + figures), std::string::npos)
      << alone.err;
  EXPECT_FALSE(fs::exists(folder / "huge-glow.png"));

  const ToolRun batch = RunTool({"--max-memory", "1G", "--jobs", "3", (folder / "small.png").string(),
                                 (folder / "huge.png").string(), (folder / "small2.png").string(), "-d",
                                 (folder / "out").string()}, folder.path());
  EXPECT_EQ(batch.exitCode, 1) << batch.err;
  EXPECT_NE(batch.err.find("huge.png: is 30000 x 30000"), std::string::npos) << batch.err;
  ExpectSameImage(Load(folder / "out" / "small.png"), HostGlow(small, minihost::EffectSettings{}), "small");
  EXPECT_TRUE(fs::exists(folder / "out" / "small2.png"));
  EXPECT_FALSE(fs::exists(folder / "out" / "huge.png"));
}

// A budget that holds one image at a time: the jobs of a batch take turns, and the results are the
// images rendered one by one. Taking turns shows in what the process holds: four jobs at once
// would hold four images, past the budget.
TEST_F(EndToEnd, JobsWaitTheirTurnWhenTheBudgetHoldsOneImage) {
  ScratchFolder folder("turns");
  std::vector<std::string> inputs;
  std::vector<minihost::RgbaImage> layers;
  for (uint32_t i = 0; i < 8; ++i) {
    layers.push_back(PatternLayer(1500, 1000, 20 + i));
    const std::string name = "layer" + std::to_string(i) + ".png";
    SavePng(folder / name, layers.back());
    inputs.push_back((folder / name).string());
  }
  SavePng(folder / "dot.png", PatternLayer(1, 1, 1));
  const uint64_t need = RenderMemoryNeed(1500, 1000, 1511, 1011);  // Blur 5 grows each side by 11
  const uint64_t budget = need + need / 2 + kHeaderReadingBytes;  // one image and a header's share
  const std::vector<std::string> options = {"--jobs", "4", "--max-memory", std::to_string(budget)};
  std::vector<std::string> args = options;
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.insert(args.end(), {"-d", (folder / "out").string()});
  const testing::MeasuredRun run = testing::RunMeasured(OG_TOOL_BINARY, args, folder.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (uint32_t i = 0; i < 8; ++i) {
    const std::string name = "layer" + std::to_string(i) + ".png";
    ExpectSameImage(Load(folder / "out" / name), HostGlow(layers[i], minihost::EffectSettings{}), name);
  }
#if OG_MEASURES_MEMORY
  std::vector<std::string> dotArgs = options;
  dotArgs.insert(dotArgs.end(), {(folder / "dot.png").string(), "-o", (folder / "dot-glow.png").string()});
  const testing::MeasuredRun baseline = testing::RunMeasured(OG_TOOL_BINARY, dotArgs, folder.path());
  EXPECT_LE(run.peakBytes, budget + baseline.peakBytes + (uint64_t{2} << 20))
      << "held " << ByteCountText(run.peakBytes) << " under a budget of " << ByteCountText(budget);
#endif
}

// The stand-in host has no cap of its own per buffer: a layer whose output passes 2 GiB renders.
// About 9 GB at its peak and some seconds; the sanitizer builds skip it.
TEST_F(EndToEnd, ALayerPastTwoGibibytesPerBufferRenders) {
#if !OG_LARGE_RENDER_TEST
  GTEST_SKIP() << "the large render runs in the release build only";
#else
  constexpr uint32_t kSide = 23200;  // 23211 x 23211 output at Blur 5: 2.15 GB of 4-byte pixels
  const uint64_t need = RenderMemoryNeed(kSide, kSide, kSide + 11, kSide + 11);
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  while (meminfo >> key >> kib && key != "MemAvailable:") meminfo.ignore(256, '\n');
  if (kib * 1024 < need + (uint64_t{1} << 30)) GTEST_SKIP() << "this machine has not " << ByteCountText(need) << " free now";
  ScratchFolder folder("past-2gib");
  // A disc in the middle, so the glow has an edge to grow from.
  std::vector<uint8_t> rows;
  const size_t rowBytes = kSide / 8;
  rows.reserve((1 + rowBytes) * kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    rows.push_back(0);
    for (size_t b = 0; b < rowBytes; ++b) {
      const int64_t dx = static_cast<int64_t>(b * 8) - kSide / 2, dy = static_cast<int64_t>(y) - kSide / 2;
      rows.push_back(dx * dx + dy * dy < int64_t{kSide / 4} * (kSide / 4) ? 0xFF : 0x00);
    }
  }
  std::vector<uint8_t> png = testing::PngSignature();
  testing::AppendChunk(png, "IHDR", testing::IhdrData(kSide, kSide, 1, 0, false));
  testing::AppendChunk(png, "tRNS", {0, 0});  // grey 0 transparent: the disc is the layer
  testing::AppendChunk(png, "IDAT", testing::Deflate(rows));
  testing::AppendChunk(png, "IEND", {});
  rows = {};
  testing::WriteBytes(folder / "large.png", png);
  const ToolRun run = RunTool({"-q", (folder / "large.png").string(), "-o", (folder / "glow.png").string()}, folder.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(StatedSize(folder / "glow.png"), (std::pair<uint32_t, uint32_t>{kSide + 11, kSide + 11}));
#endif
}

}  // namespace
}  // namespace outerglow
