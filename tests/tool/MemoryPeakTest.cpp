// What the tool's process really holds, measured by the kernel (a child's peak resident size):
// every image within its computed need, every batch within --max-memory, whatever the mix of
// sizes and jobs, and running out of address space failing images, never the process. The
// allowance beside the budget is the program's own baseline, measured in the same run on a 1 x 1
// image with the same options: code, libraries, the threads' stacks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BlockRecycler.h"
#include "budget/MemoryBudget.h"
#include "MiniHost.h"
#include "OpenEffect.h"
#include "png/PngIo.h"
#include "memory/RenderMemory.h"
#include "MeasuredRun.h"
#include "TestPng.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;
using testing::MeasuredRun;
using testing::PatternLayer;
using testing::RunMeasured;
using testing::SavePng;
using testing::ScratchFolder;

constexpr uint64_t kMiB = uint64_t{1} << 20;
// Pages the baseline run never touches but a render does: the deeper stack of the module's and
// the encoder's calls on each thread, the allocator's per-thread caches.
[[maybe_unused]] constexpr uint64_t kBaselineSlack = 2 * kMiB;

// Random RGBA bytes: nothing deflates, the encoder's worst case.
[[maybe_unused]] minihost::RgbaImage NoiseLayer(int32_t width, int32_t height, uint32_t seed) {
  minihost::RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t{4} * static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
  uint64_t state = seed * 0x9E3779B97F4A7C15u + 1;
  for (uint8_t& byte : image.pixels) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    byte = static_cast<uint8_t>(state >> 56);
  }
  return image;
}

template <typename T>
std::vector<T> Joined(std::vector<T> first, const std::vector<T>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

class MemoryPeak : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    effect_ = minihost::OpenEffect(OG_MODULE_FILE, &error).release();
    ASSERT_NE(effect_, nullptr) << error;
    host_ = effect_->host.get();
  }
  static void TearDownTestSuite() { delete effect_; }

  // The need the tool reserves for a layer of this size at this Blur, the output's size asked of
  // the module as the tool asks it.
  static uint64_t Need(int32_t width, int32_t height, double blur) {
    minihost::EffectSettings settings;
    settings.Set("Blur", static_cast<int32_t>(blur * 65536));
    int32_t outputWidth = 0, outputHeight = 0;
    EXPECT_EQ(host_->FrameSetup(width, height, settings, &outputWidth, &outputHeight), 0);
    return RenderMemoryNeed(width, height, outputWidth, outputHeight);
  }

  // The peak of a run on a 1 x 1 layer with the same options: the program's own baseline.
  static uint64_t Baseline(const ScratchFolder& folder, const std::vector<std::string>& options) {
    SavePng(folder / "dot.png", PatternLayer(1, 1, 1));
    const MeasuredRun run = RunMeasured(
        OG_TOOL_BINARY, Joined(options, {(folder / "dot.png").string(), "-o", (folder / "dot-glow.png").string()}),
        folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.peakBytes;
  }

  inline static minihost::OpenedEffect* effect_ = nullptr;
  inline static minihost::Host* host_ = nullptr;
};

// What the host makes ahead of a render from the sizes the tool knows after a header is exactly
// what the render then asks for: every prepared block and vector is taken (its payment given
// back) by the one render, and the glow is the one rendered without any.
TEST_F(MemoryPeak, TheRenderTakesEveryBlockMadeAheadForIt) {
  const minihost::RgbaImage layer = PatternLayer(1500, 1000, 5);
  minihost::EffectSettings settings;
  settings.Set("Blur", 20 << 16);
  int32_t outputWidth = 0, outputHeight = 0;
  ASSERT_EQ(host_->FrameSetup(layer.width, layer.height, settings, &outputWidth, &outputHeight), 0);
  minihost::FreeRecycledBlocks();
  const minihost::RenderOutcome unprepared = host_->Render(layer, settings);
  ASSERT_EQ(unprepared.code, 0);
  minihost::FreeRecycledBlocks();

  std::mutex mutex;
  std::multiset<uint64_t> paid, givenBack;
  const auto pay = [&](uint64_t bytes) {
    const std::lock_guard lock(mutex);
    paid.insert(bytes);
    return true;
  };
  minihost::SetRecycledBytesAccount(pay, [&](uint64_t bytes) {
    const std::lock_guard lock(mutex);
    givenBack.insert(bytes);
  });
  host_->PrepareRender(layer.width, layer.height, outputWidth, outputHeight,
                       ModuleWorkingBlocks(outputWidth, outputHeight));
  // The layer's copy, the output, the mask, the 8.8 rows and the result; the column sums are small.
  constexpr size_t kPrepared = 5;
  const auto paidSoFar = [&] {
    const std::lock_guard lock(mutex);
    return paid;
  };
  for (int tries = 0; tries < 2000 && paidSoFar().size() < kPrepared; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::multiset<uint64_t> prepared = paidSoFar();
  ASSERT_EQ(prepared.size(), kPrepared);
  const minihost::RenderOutcome rendered = host_->Render(layer, settings);
  ASSERT_EQ(rendered.code, 0);
  {
    const std::lock_guard lock(mutex);
    EXPECT_EQ(givenBack, prepared) << "a prepared size the render never asked for";
  }
  EXPECT_TRUE(rendered.glow.pixels == unprepared.glow.pixels);
  minihost::FreeRecycledBlocks();
  minihost::SetRecycledBytesAccount({}, {});
}

#if OG_MEASURES_MEMORY
// Alone, with the budget at its need and one header's share beside it, an image holds no more than
// its need: the model counts every buffer alive at once, in the stage that holds the most.
TEST_F(MemoryPeak, OneImageHoldsNoMoreThanItsComputedNeed) {
  ScratchFolder folder("peak-one");
  const struct {
    const char* name;
    minihost::RgbaImage layer;
    double blur;
    std::vector<std::string> options;
  } kCases[] = {
      {"noise composited: the encoder deflates nothing", NoiseLayer(3000, 2500, 1), 5, {"--composite"}},
      {"noise at the small setting: five candidate filters", NoiseLayer(2500, 2000, 2), 5, {"--composite", "--small"}},
      {"a wide blur: the module's working memory", PatternLayer(3000, 2500, 3), 50, {}},
      {"a tall narrow noise layer: many strips", NoiseLayer(200, 29000, 4), 20, {"--composite"}},
  };
  for (const auto& c : kCases) {
    SavePng(folder / "layer.png", c.layer);
    const uint64_t need = Need(c.layer.width, c.layer.height, c.blur);
    const std::vector<std::string> options =
        Joined(c.options, {"--blur", std::to_string(c.blur), "--jobs", "4", "--max-memory",
                           std::to_string(need + kHeaderReadingBytes)});
    const uint64_t baseline = Baseline(folder, options);
    const MeasuredRun run = RunMeasured(
        OG_TOOL_BINARY, Joined(options, {(folder / "layer.png").string(), "-o", (folder / "glow.png").string()}),
        folder.path());
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_LE(run.peakBytes, need + baseline + kBaselineSlack)
        << c.name << ": held " << ByteCountText(run.peakBytes) << " for a need of " << ByteCountText(need)
        << " beside a baseline of " << ByteCountText(baseline);
  }
}

// Batches of mixed sizes, noise and patterns, under budgets that hold one to a few images at
// once, on one thread to many more threads than images fit: the peak stays within the budget.
TEST_F(MemoryPeak, BatchesOfMixedSizesStayWithinTheBudget) {
  ScratchFolder folder("peak-batch");
  const struct {
    int32_t width, height;
    bool noise;
  } kLayers[] = {{1500, 1000, true}, {64, 64, true},    {900, 1400, false}, {1, 1, false},
                 {600, 400, true},   {1200, 1200, false}, {300, 2000, true}, {2000, 300, false}};
  std::vector<std::string> inputs;
  for (int copy = 0; copy < 2; ++copy) {
    for (size_t i = 0; i < sizeof kLayers / sizeof kLayers[0]; ++i) {
      const auto& l = kLayers[i];
      const uint32_t seed = static_cast<uint32_t>(10 * static_cast<size_t>(copy) + i);
      const std::string name = "layer" + std::to_string(copy) + "-" + std::to_string(i) + ".png";
      SavePng(folder / name, l.noise ? NoiseLayer(l.width, l.height, seed) : PatternLayer(l.width, l.height, seed));
      inputs.push_back((folder / name).string());
    }
  }
  // An even canvas is built beside the output of each odd-sided one.
  const struct {
    const char* budget;
    uint64_t bytes;
    int jobs;
    const char* canvas;
  } kRuns[] = {{"48M", 48 * kMiB, 1, "effect"},
               {"48M", 48 * kMiB, 8, "effect"},
               {"48M", 48 * kMiB, 8, "even"},
               {"64M", 64 * kMiB, 64, "effect"},
               {"100M", 100 * kMiB, 16, "even"}};
  for (const auto& r : kRuns) {
    const std::vector<std::string> options = {"--blur",       "50",     "--composite", "--jobs", std::to_string(r.jobs),
                                              "--max-memory", r.budget, "--canvas",    r.canvas};
    const uint64_t baseline = Baseline(folder, options);
    fs::remove_all(folder / "out");
    const MeasuredRun run =
        RunMeasured(OG_TOOL_BINARY, Joined(Joined(options, inputs), {"-d", (folder / "out").string()}), folder.path());
    const std::string what =
        std::string("--max-memory ") + r.budget + " --jobs " + std::to_string(r.jobs) + " --canvas " + r.canvas;
    ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
    for (const std::string& input : inputs) {
      EXPECT_TRUE(fs::exists(folder / "out" / fs::path(input).filename())) << what << ": " << input;
    }
    EXPECT_LE(run.peakBytes, r.bytes + baseline + kBaselineSlack)
        << what << ": held " << ByteCountText(run.peakBytes) << " beside a baseline of " << ByteCountText(baseline);
  }
}

// Raw frames of one size read into, render into and write from the memory of the frames before
// them: four frames more add fewer page faults than one frame's layer has pages (without the kept
// buffers each frame maps all of its buffers afresh), and the run stays within its budget. The
// frames are large enough that even the module's planes are blocks the host keeps.
TEST_F(MemoryPeak, RawFramesReuseTheMemoryOfTheFramesBefore) {
  ScratchFolder folder("peak-raw");
  constexpr int32_t kWidth = 1280, kHeight = 800;
  constexpr uint64_t kFrameBytes = 4 * kWidth * kHeight;
  const minihost::RgbaImage frame = PatternLayer(kWidth, kHeight, 5);
  const std::vector<std::string> options = {"--raw", "1280x800", "--blur", "8", "--composite", "--jobs", "1",
                                            "--max-memory", "96M", "-", "-o", "-"};
  const uint64_t baseline = Baseline(folder, {"--jobs", "1"});
  MeasuredRun runs[2];
  for (const int frames : {2, 6}) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < frames; ++i) bytes.insert(bytes.end(), frame.pixels.begin(), frame.pixels.end());
    const fs::path input = folder / ("frames" + std::to_string(frames) + ".rgba");
    testing::WriteBytes(input, bytes);
    MeasuredRun& run = runs[frames == 2 ? 0 : 1];
    run = RunMeasured(OG_TOOL_BINARY, options, folder.path(), 0, input);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LE(run.peakBytes, 96 * kMiB + baseline + kBaselineSlack) << frames << " frames";
  }
  EXPECT_LT(runs[1].pageFaults, runs[0].pageFaults + kFrameBytes / 4096)
      << "2 frames: " << runs[0].pageFaults << " page faults, 6 frames: " << runs[1].pageFaults;
}

// A pipe's image data, read ahead to be measured, is counted with its image: one PNG on a pipe,
// PNGs back to back on a pipe (a stream), and streams that lie about their sizes or never end,
// each fed by a writer that goes on until the tool stops reading.
TEST_F(MemoryPeak, APipesReadAheadStaysWithinTheBudget) {
  ScratchFolder folder("peak-pipe");
  std::vector<uint8_t> noise;
  std::vector<uint8_t> small;
  std::string error;
  ASSERT_TRUE(EncodePng(NoiseLayer(1500, 1000, 5), PngCompression::Fast, &noise, &error)) << error;
  ASSERT_TRUE(EncodePng(PatternLayer(64, 48, 6), PngCompression::Fast, &small, &error)) << error;
  // A header of 2000 x 2000 RGBA whose one IDAT states 2^31 - 1 bytes: what follows never ends.
  std::vector<uint8_t> lying = testing::PngSignature();
  testing::AppendChunk(lying, "IHDR", {0, 0, 0x07, 0xD0, 0, 0, 0x07, 0xD0, 8, 6, 0, 0, 0});
  const std::vector<uint8_t> endlessIdat = {0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T'};
  lying.insert(lying.end(), endlessIdat.begin(), endlessIdat.end());
  const auto times = [](const std::vector<uint8_t>& png, int count) {
    std::vector<uint8_t> all;
    for (int i = 0; i < count; ++i) all.insert(all.end(), png.begin(), png.end());
    return all;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> head;  // written once, then `tail` until the tool stops reading
    std::vector<uint8_t> tail;
    bool succeeds;
  } kCases[] = {
      {"one noise PNG", noise, {}, true},
      {"twelve noise PNGs back to back", times(noise, 12), {}, true},
      {"small PNGs, then one whose image data never ends", Joined(times(small, 3), lying),
       std::vector<uint8_t>(1 << 16, 0x5A), false},
      {"noise PNGs, then one whose image data never ends", Joined(times(noise, 3), lying),
       std::vector<uint8_t>(1 << 16, 0x5A), false},
  };
  const std::vector<std::string> options = {"-q", "--composite", "--jobs", "4", "--max-memory", "96M"};
  const uint64_t baseline = Baseline(folder, options);
  // A writer finds the pipe closed once the tool has stopped: the write fails, no signal ends the test.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  for (const auto& c : kCases) {
    const fs::path pipe = folder / "frames.pipe";
    fs::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << c.name;
    std::thread writer([&pipe, &c] {
      std::FILE* file = std::fopen(pipe.c_str(), "wb");
      if (file == nullptr) return;
      bool open = std::fwrite(c.head.data(), 1, c.head.size(), file) == c.head.size();
      // An endless stream stops after 4 GiB at the latest, should the tool read on regardless.
      for (uint64_t sent = 0; open && !c.tail.empty() && sent < (uint64_t{4} << 30); sent += c.tail.size()) {
        open = std::fwrite(c.tail.data(), 1, c.tail.size(), file) == c.tail.size();
      }
      std::fclose(file);
    });
    fs::remove_all(folder / "out");
    const MeasuredRun run = RunMeasured(
        OG_TOOL_BINARY, Joined(options, {"-", "-d", (folder / "out").string()}), folder.path(), 0, pipe);
    writer.join();
    if (c.succeeds) {
      EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    } else {
      EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.err;
      EXPECT_EQ(run.signal, 0) << c.name;
    }
    EXPECT_LE(run.peakBytes, 96 * kMiB + baseline + kBaselineSlack)
        << c.name << ": held " << ByteCountText(run.peakBytes) << " beside a baseline of " << ByteCountText(baseline);
  }
  std::signal(SIGPIPE, previous);
}

// Chunks that neither the decode nor a written file uses are skipped as they stream past: four
// jobs reading 64 x 64 layers led by tens of MiB of them hold no more than four tiny images.
// A colour profile past the kept bound is dropped, and the layer still renders.
TEST_F(MemoryPeak, ChunksTheDecodeDoesNotUseAreNeverHeld) {
  ScratchFolder folder("peak-chunks");
  const auto filler = [](size_t bytes, const std::string& head) {
    std::vector<uint8_t> data(head.begin(), head.end());
    data.resize(bytes, 0x41);
    return data;
  };
  // A well-formed RGB display profile of 3 MiB, its tags none: libpng keeps it below its bound.
  std::vector<uint8_t> profile(3 * kMiB, 0);
  const auto put = [&profile](size_t at, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), profile.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(0, {0x00, 0x30, 0x00, 0x00});                                // its length
  put(8, {0x02, 0x10, 0x00, 0x00});                                // version 2.1
  put(12, {'m', 'n', 't', 'r', 'R', 'G', 'B', ' ', 'X', 'Y', 'Z', ' '});
  put(36, {'a', 'c', 's', 'p'});
  put(68, {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D});         // the D50 illuminant
  std::vector<uint8_t> iccp = {'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
  const std::vector<uint8_t> deflated = testing::Deflate(profile);
  iccp.insert(iccp.end(), deflated.begin(), deflated.end());
  const struct {
    const char* type;
    int count;
    std::vector<uint8_t> data;
  } kCases[] = {
      {"sPLT", 40, filler(9 + 6 * 174760, std::string("palette\0\x08", 9))},  // 6-byte entries
      {"eXIf", 1, filler(64 * kMiB, std::string("MM\0*", 4))},
      {"pCAL", 1, filler(64 * kMiB, std::string("calibration\0\0\0\0\0\0\0\0\0\x01\x02u\0" "1\0", 26))},
      {"iCCP", 1, iccp},
  };
  const std::vector<std::string> options = {"-q", "--jobs", "4", "--max-memory", "100M"};
  const uint64_t baseline = Baseline(folder, options);
  const minihost::RgbaImage layer = PatternLayer(64, 64, 6);
  SavePng(folder / "plain.png", layer);
  const std::vector<uint8_t> plain = testing::ReadBytes(folder / "plain.png");
  constexpr size_t kSignatureAndHeader = 8 + 25;
  for (const auto& c : kCases) {
    std::vector<uint8_t> png(plain.begin(), plain.begin() + kSignatureAndHeader);
    for (int i = 0; i < c.count; ++i) testing::AppendChunk(png, c.type, c.data);
    png.insert(png.end(), plain.begin() + kSignatureAndHeader, plain.end());
    const std::string name = std::string(c.type) + ".png";
    testing::WriteBytes(folder / name, png);
    std::vector<std::string> args = options;
    for (int link = 0; link < 4; ++link) {
      const std::string linked = std::string(c.type) + std::to_string(link) + ".png";
      fs::create_hard_link(folder / name, folder / linked);
      args.push_back((folder / linked).string());
    }
    args.insert(args.end(), {"-d", (folder / c.type).string()});
    const MeasuredRun run = RunMeasured(OG_TOOL_BINARY, args, folder.path());
    ASSERT_EQ(run.exitCode, 0) << c.type << ": " << run.err;
    EXPECT_TRUE(fs::exists(folder / c.type / (std::string(c.type) + "3.png"))) << c.type;
    EXPECT_LE(run.peakBytes, baseline + 8 * kMiB)
        << c.type << ": held " << ByteCountText(run.peakBytes) << " beside a baseline of " << ByteCountText(baseline);
  }
}

// One process takes a hundred thousand names from --files-from, every one rendered, and holds
// no more than its budget: beside the baseline only the names' own memory, never an image's
// worth kept per name. The inputs are hard links to a few 1 x 1 PNGs (a file system allows
// some 65000 links to one file).
TEST_F(MemoryPeak, AHundredThousandListedNamesRenderInOneProcessWithinTheBudget) {
  ScratchFolder folder("listed");
  constexpr size_t kNames = 100000;
  constexpr size_t kLinkedFiles = 4;
  const fs::path inputs = folder / "in";
  fs::create_directories(inputs);
  for (size_t i = 0; i < kLinkedFiles; ++i) SavePng(inputs / ("dot-" + std::to_string(i) + ".png"), PatternLayer(1, 1, 1));
  std::string list;
  for (size_t i = 0; i < kNames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", i + 1);
    fs::create_hard_link(inputs / ("dot-" + std::to_string(i % kLinkedFiles) + ".png"), inputs / name);
    list += (inputs / name).string() + '\n';
  }
  std::ofstream(folder / "names.txt", std::ios::binary) << list;
  const std::vector<std::string> options = {"-q", "--jobs", "8", "--max-memory", "160M"};
  const uint64_t baseline = Baseline(folder, options);
  const MeasuredRun run = RunMeasured(
      OG_TOOL_BINARY, Joined(options, {"--files-from", (folder / "names.txt").string(), "-d", (folder / "out").string()}),
      folder.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  size_t written = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(folder / "out")) ++written;
  EXPECT_EQ(written, kNames);
  EXPECT_LE(run.peakBytes, 160 * kMiB + baseline + kBaselineSlack)
      << "held " << ByteCountText(run.peakBytes) << " beside a baseline of " << ByteCountText(baseline);
  // Each name is some 60 bytes as an input and as an output: a kilobyte a name is its strings and
  // their claims, not a buffer.
  EXPECT_LE(run.peakBytes, baseline + kBaselineSlack + kNames * 1024)
      << "held " << ByteCountText(run.peakBytes) << " beside a baseline of " << ByteCountText(baseline);
}
#endif

#if OG_ADDRESS_SPACE_LIMITS
// Under an address-space limit far below what 64 threads of renders would take, the default
// budget reads the limit: the images take turns and all are written; the process never aborts.
TEST_F(MemoryPeak, AnAddressSpaceLimitIsTheDefaultBudgetAndNoImageIsLost) {
  ScratchFolder folder("peak-limit");
  std::vector<std::string> args = {"-q", "--blur", "50", "--composite", "--jobs", "64", "-d", (folder / "out").string()};
  for (int i = 0; i < 40; ++i) {
    const std::string name = "layer" + std::to_string(i) + ".png";
    SavePng(folder / name, i % 2 == 0 ? NoiseLayer(900 + 40 * i, 700, static_cast<uint32_t>(i))
                                        : PatternLayer(1200, 300 + 30 * i, static_cast<uint32_t>(i)));
    args.push_back((folder / name).string());
  }
  const MeasuredRun run = RunMeasured(OG_TOOL_BINARY, args, folder.path(), 800 * kMiB);
  EXPECT_EQ(run.signal, 0) << "killed by signal " << run.signal << ": " << run.err;
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(fs::exists(folder / "out" / ("layer" + std::to_string(i) + ".png"))) << i;
}
#endif

}  // namespace
}  // namespace outerglow
