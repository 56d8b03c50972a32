// The outer-glow binary as a user runs it: its pictures against the stand-in host's own render of
// the same layer, batches, compositing, and every way a run can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "Composite.h"
#include "MemoryBudget.h"
#include "MiniHost.h"
#include "PngIo.h"
#include "RenderMemory.h"
#include "tool/TestPng.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;
using testing::PatternLayer;
using testing::SavePng;
using testing::ScratchFolder;

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs `program` (the tool by default) through the shell with `args`; `shellPrefix` runs first in
// the same shell (limits, traps), `stdinFile` feeds standard input and `stdoutRedirect` (such as
// ">/dev/full" or ">&-") replaces the capture of standard output.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& scratch,
               const std::string& shellPrefix = "", const fs::path& stdinFile = {},
               const std::string& stdoutRedirect = "") {
  const fs::path out = scratch / "run.stdout";
  const fs::path err = scratch / "run.stderr";
  std::string command = shellPrefix + Quote(program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " <" + Quote(stdinFile.empty() ? std::string("/dev/null") : stdinFile.string());
  command += (stdoutRedirect.empty() ? " >" + Quote(out.string()) : " " + stdoutRedirect) + " 2>" + Quote(err.string());
  const int status = std::system(command.c_str());
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(out);
  run.err = Slurp(err);
  std::error_code ignored;
  fs::remove(out, ignored);
  fs::remove(err, ignored);
  return run;
}

ToolRun RunTool(const std::vector<std::string>& args, const fs::path& scratch, const std::string& shellPrefix = "",
            const fs::path& stdinFile = {}, const std::string& stdoutRedirect = "") {
  return RunProgram(OG_TOOL_BINARY, args, scratch, shellPrefix, stdinFile, stdoutRedirect);
}

minihost::RgbaImage Load(const fs::path& path) {
  minihost::RgbaImage image;
  std::string error;
  EXPECT_TRUE(ReadPng(path.string(), &image, &error)) << path << ": " << error;
  return image;
}

void ExpectSameImage(const minihost::RgbaImage& actual, const minihost::RgbaImage& expected, const std::string& what) {
  EXPECT_EQ(actual.width, expected.width) << what;
  EXPECT_EQ(actual.height, expected.height) << what;
  EXPECT_TRUE(actual.pixels == expected.pixels) << what << ": pixels differ";
}

// The stand-in host driving the module in this process, set up once for the whole suite.
class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    module_ = minihost::Module::Load(OG_MODULE_FILE, &error).release();
    ASSERT_NE(module_, nullptr) << error;
    host_ = new minihost::Host(*module_);
    std::vector<minihost::Registration> effects;
    ASSERT_EQ(host_->Register(&effects), 0);
    ASSERT_EQ(host_->GlobalSetup(), 0);
  }
  static void TearDownTestSuite() {
    delete host_;
    delete module_;
    host_ = nullptr;
    module_ = nullptr;
  }

  static minihost::RgbaImage HostGlow(const minihost::RgbaImage& layer, const minihost::EffectSettings& settings,
                                      int32_t* originX = nullptr, int32_t* originY = nullptr) {
    minihost::RenderOutcome outcome = host_->Render(layer, settings);
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    if (originX) *originX = outcome.originX;
    if (originY) *originY = outcome.originY;
    return outcome.glow;
  }

  static minihost::Module* module_;
  static minihost::Host* host_;
};
minihost::Module* EndToEnd::module_ = nullptr;
minihost::Host* EndToEnd::host_ = nullptr;

TEST_F(EndToEnd, DefaultOutputIsExactlyTheModulesRender) {
  ScratchFolder folder("default");
  const minihost::RgbaImage layer = PatternLayer(61, 37, 1);
  SavePng(folder / "layer.png", layer);
  minihost::EffectSettings tuned;
  tuned.Set("Blur", 491520);  // 7.5
  tuned.Set("Intensity", 80 << 16);
  tuned.Set("Color", velmora::Pixel{255, 0x12, 0xAB, 0x34});
  minihost::EffectSettings scaled;
  scaled.Set("Blur", 3 << 16);
  scaled.downsampleXDen = 2;
  scaled.downsampleYDen = 3;
  scaled.quality = 0;
  minihost::EffectSettings unblurred;
  unblurred.Set("Blur", 0);
  const struct {
    std::vector<std::string> options;
    minihost::EffectSettings settings;
  } kCases[] = {
      {{}, minihost::EffectSettings{}},  // the module's defaults: Blur 5, Intensity 0, FAFABE
      {{"--blur", "7.5", "--intensity", "80", "--color", "#12ab34"}, tuned},
      {{"--blur", "3", "--render-scale", "1/2,1/3", "--quality", "draft"}, scaled},
      {{"--blur", "0"}, unblurred},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {(folder / "layer.png").string(), "-o", (folder / "glow.png").string()});
    const ToolRun run = RunTool(args, folder.path());
    const std::string what = "options: " + ::testing::PrintToString(c.options);
    ASSERT_EQ(run.exitCode, 0) << what << "\n" << run.err;
    EXPECT_EQ(run.err, "") << what;  // no progress when standard error is not a terminal
    ExpectSameImage(Load(folder / "glow.png"), HostGlow(layer, c.settings), what);
  }

  // The same through a pipe: standard input to standard output.
  const ToolRun piped = RunTool({"--blur", "7.5", "--intensity", "80", "--color", "12AB34", "-", "-o", "-"},
                            folder.path(), "", folder / "layer.png");
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  minihost::RgbaImage fromPipe;
  std::string error;
  ASSERT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(piped.out.data()), piped.out.size(), &fromPipe, &error))
      << error;
  ExpectSameImage(fromPipe, HostGlow(layer, tuned), "piped");
}

TEST_F(EndToEnd, CompositeAndBackgroundFinishWhatTheHostShows) {
  ScratchFolder folder("composite");
  const minihost::RgbaImage layer = PatternLayer(9, 6, 4);
  SavePng(folder / "small.png", layer);
  minihost::EffectSettings settings;
  settings.Set("Blur", 2 << 16);
  settings.Set("Intensity", 50 << 16);
  int32_t originX = 0, originY = 0;
  const minihost::RgbaImage glow = HostGlow(layer, settings, &originX, &originY);
  ASSERT_GT(originX, 0);  // the layer sits inside the enlarged output, so placement matters
  const velmora::Pixel background{255, 0x10, 0x20, 0x30};

  minihost::RgbaImage composite = glow;
  CompositeLayerOverGlow(layer, originX, originY, &composite);
  minihost::RgbaImage flatGlow = glow;
  FlattenOnto(background, &flatGlow);
  minihost::RgbaImage flatComposite = composite;
  FlattenOnto(background, &flatComposite);
  const struct {
    std::vector<std::string> options;
    const minihost::RgbaImage* expected;
  } kCases[] = {
      {{"--composite"}, &composite},
      {{"--background", "102030"}, &flatGlow},
      {{"--composite", "--background", "#102030"}, &flatComposite},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = {"--blur", "2", "--intensity", "50"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {(folder / "small.png").string(), "-o", (folder / "out.png").string()});
    const ToolRun run = RunTool(args, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectSameImage(Load(folder / "out.png"), *c.expected, ::testing::PrintToString(c.options));
  }
}

TEST_F(EndToEnd, BatchRendersTheGoodInputsAndNamesTheBadOnes) {
  ScratchFolder folder("batch");
  std::vector<std::string> args = {"--blur", "4.25", "--intensity", "120", "--jobs", "4", "-d",
                                   (folder / "out").string()};
  minihost::EffectSettings settings;
  settings.Set("Blur", 278528);  // 4.25
  settings.Set("Intensity", 120 << 16);
  std::vector<std::pair<std::string, minihost::RgbaImage>> good;
  for (uint32_t i = 0; i < 6; ++i) {
    const std::string name = "layer" + std::to_string(i) + ".png";
    const minihost::RgbaImage layer = PatternLayer(static_cast<int32_t>(20 + 7 * i), static_cast<int32_t>(31 - 3 * i), i);
    SavePng(folder / name, layer);
    good.emplace_back(name, layer);
    args.push_back((folder / name).string());
    if (i == 2) {
      testing::WriteBytes(folder / "notes.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
      args.push_back((folder / "notes.png").string());
      args.push_back((folder / "missing.png").string());
    }
  }
  const ToolRun run = RunTool(args, folder.path());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("notes.png: not a PNG file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("missing.png: cannot open"), std::string::npos) << run.err;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(folder / "out")) written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  std::vector<std::string> expectedNames;
  for (const auto& [name, layer] : good) expectedNames.push_back(name);
  EXPECT_EQ(written, expectedNames);  // nothing for the bad inputs, no temporary files
  for (const auto& [name, layer] : good) ExpectSameImage(Load(folder / "out" / name), HostGlow(layer, settings), name);
}

// --jobs decides how many threads work, never what they make: one image large enough to be shared
// out in bands and strips, and a batch of several sizes, give the same files at --jobs 1 and at
// the machine's core count (at least 4), and the same pixels as composited in this process.
TEST_F(EndToEnd, ResultsAreTheSameForAnyJobs) {
  ScratchFolder folder("jobs");
  const unsigned cores = std::max(4u, std::thread::hardware_concurrency());
  minihost::EffectSettings settings;
  settings.Set("Blur", 20 << 16);
  settings.Set("Intensity", 150 << 16);
  const velmora::Pixel background{255, 0x20, 0x18, 0x10};
  std::vector<std::pair<std::string, minihost::RgbaImage>> layers;
  layers.emplace_back("large.png", PatternLayer(900, 620, 7));
  for (uint32_t i = 0; i < 5; ++i) {
    layers.emplace_back("frame" + std::to_string(i) + ".png",
                        PatternLayer(static_cast<int32_t>(40 + 150 * i), static_cast<int32_t>(300 - 50 * i), 20 + i));
  }
  for (const auto& [name, layer] : layers) SavePng(folder / name, layer);
  const auto expected = [&](const minihost::RgbaImage& layer) {
    int32_t originX = 0, originY = 0;
    minihost::RgbaImage result = HostGlow(layer, settings, &originX, &originY);
    CompositeLayerOverGlow(layer, originX, originY, &result);
    FlattenOnto(background, &result);
    return result;
  };
  const std::vector<std::string> options = {"--blur", "20", "--intensity", "150", "--composite", "--background",
                                            "201810"};
  for (const bool batch : {false, true}) {
    std::map<std::string, std::string> firstFiles;  // output name -> file bytes at --jobs 1
    for (const unsigned jobs : {1u, cores}) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"--jobs", std::to_string(jobs)});
      const fs::path out = folder / ("out-" + std::to_string(batch) + "-" + std::to_string(jobs));
      if (batch) {
        for (const auto& [name, layer] : layers) args.push_back((folder / name).string());
        args.insert(args.end(), {"-d", out.string()});
      } else {
        fs::create_directories(out);
        args.insert(args.end(), {(folder / "large.png").string(), "-o", (out / "large.png").string()});
      }
      const ToolRun run = RunTool(args, folder.path());
      ASSERT_EQ(run.exitCode, 0) << run.err;
      for (const auto& [name, layer] : layers) {
        if (!batch && name != "large.png") continue;
        const std::string what = name + " at --jobs " + std::to_string(jobs) + (batch ? " in a batch" : " alone");
        ExpectSameImage(Load(out / name), expected(layer), what);
        const std::string bytes = Slurp(out / name);
        if (jobs == 1) {
          firstFiles[name] = bytes;
        } else {
          EXPECT_TRUE(bytes == firstFiles[name]) << what << ": the file differs from --jobs 1";
        }
      }
    }
  }
}

TEST_F(EndToEnd, UsageErrorsExitTwoAndNameTheRange) {
  ScratchFolder folder("usage");
  SavePng(folder / "layer.png", PatternLayer(8, 8, 2));
  const std::string input = (folder / "layer.png").string();
  const std::string output = (folder / "out.png").string();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } kCases[] = {
      {{"--blur", "60", input, "-o", output}, "--blur 60 is outside Blur's range, 0.0 to 50.0"},
      {{"--blur", "-0.1", input, "-o", output}, "Blur's range, 0.0 to 50.0"},
      {{"--intensity", "600.1", input, "-o", output}, "Intensity's range, 0.0 to 600.0"},
      {{"--intensity", "-5", input, "-o", output}, "Intensity's range, 0.0 to 600.0"},
      {{"--render-scale", "3/2", input, "-o", output}, "1 <= N <= D"},
      {{"--colr", "FFFFFF", input, "-o", output}, "unknown option --colr; did you mean --color?"},
      {{input, (folder / "sub" / "layer.png").string(), "-d", (folder / "outdir").string()}, "would both be written"},
      {{input}, "-o OUTPUT.png or -d OUTDIR"},
      // Past what 16.16 holds is past the range too, and says so like any other number.
      {{"--blur", "32768", input, "-o", output}, "--blur 32768 is outside Blur's range, 0.0 to 50.0"},
      {{"--intensity", "99999", input, "-o", output}, "--intensity 99999 is outside Intensity's range"},
      {{"--blur", "-99999999999999999999.5", input, "-o", output}, "is outside Blur's range"},
      {{"--blur", "5px", input, "-o", output}, "--blur takes a decimal number, not '5px'"},
      {{input, "-d", "-"}, "-d takes a folder"},
      {{"--max-memory", "lots", input, "-o", output}, "--max-memory takes a size"},
      // An output that is an input, under any of its names: nothing is rendered.
      {{input, "-o", input}, "would overwrite its input " + input},
      {{input, "-o", (folder / "." / "layer.png").string()}, "would overwrite its input " + input},
      {{input, "-d", folder.path().string()}, "would overwrite its input " + input},
  };
  for (const auto& c : kCases) {
    const ToolRun run = RunTool(c.args, folder.path());
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"layer.png"}) << c.message;
  }
  // The edges of the ranges themselves are accepted.
  const ToolRun edges = RunTool({"--blur", "50", "--intensity", "600", input, "-o", output}, folder.path());
  EXPECT_EQ(edges.exitCode, 0) << edges.err;
}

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

TEST_F(EndToEnd, DescribeAndAboutShowWhatTheModuleDeclares) {
  ScratchFolder folder("describe");
  const ToolRun describe = RunTool({"--describe"}, folder.path());
  ASSERT_EQ(describe.exitCode, 0) << describe.err;
  for (const char* line : {"effect Lithara Outer Glow", "match name:   ORVL LLS Outer Glow",
                           "category:     $$$/Framewright/FiltersAndEffects/Category/LitharaLayerEffects=Lithara Layer Effects",
                           "entry point:  FilterMain", "'eFKT'", "interface 13.26",
                           "1 Color: colour, value FAFABE, default FAFABE",
                           "2 Blur: fixed slider, valid 0.0 to 50.0, slider 0.0 to 50.0, default 5.0, precision 1",
                           "3 Intensity: fixed slider, valid 0.0 to 600.0, slider 0.0 to 600.0, default 0.0, precision 1"}) {
    EXPECT_NE(describe.out.find(line), std::string::npos) << line << "\n" << describe.out;
  }
  const ToolRun about = RunTool({"--about"}, folder.path());
  ASSERT_EQ(about.exitCode, 0) << about.err;
  EXPECT_EQ(about.out.rfind("Lithara Outer Glow, v1.2\n\n", 0), 0u) << about.out;
  EXPECT_NE(about.out.find("Recreates Lithara\xE2\x80\x99s Outer Glow layer effect."), std::string::npos) << about.out;
  EXPECT_EQ(about.out.find("#{"), std::string::npos) << about.out;
}

// cmake --install lays out bin/ and the plug-ins folder; the installed tool finds its module alone.
TEST_F(EndToEnd, InstalledToolFindsItsModule) {
  ScratchFolder folder("install");
  const fs::path prefix = folder / "prefix";
  const ToolRun install = RunProgram(OG_CMAKE_COMMAND, {"--install", OG_BUILD_DIR, "--prefix", prefix.string()}, folder.path());
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  const fs::path tool = prefix / "bin" / fs::path(OG_TOOL_BINARY).filename();
  ASSERT_TRUE(fs::is_regular_file(prefix / "lib/velmora/plug-ins" / fs::path(OG_MODULE_FILE).filename()));
  const minihost::RgbaImage layer = PatternLayer(30, 20, 6);
  SavePng(folder / "layer.png", layer);
  const ToolRun run = RunProgram(tool.string(), {(folder / "layer.png").string(), "-o", (folder / "glow.png").string()}, folder.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectSameImage(Load(folder / "glow.png"), HostGlow(layer, minihost::EffectSettings{}), "installed");
}


// 1.5 GB of address space for the shell's commands: enough for the tool, its module and two
// threads' arenas, far below what an unbounded read or decode takes. Nothing under a sanitizer.
std::string AddressSpaceLimit() { return OG_ADDRESS_SPACE_LIMITS ? "ulimit -v 1500000; " : ""; }

// Files no encoder writes, made chunk by chunk: a header and deflated rows of zeros.
std::vector<uint8_t> ZeroImagePng(uint32_t width, uint32_t height, int bitDepth, int colourType, size_t rowBytes,
                                  size_t rowsDeflated) {
  std::vector<uint8_t> png = testing::PngSignature();
  testing::AppendChunk(png, "IHDR", testing::IhdrData(width, height, bitDepth, colourType, false));
  testing::AppendChunk(png, "IDAT", testing::Deflate(std::vector<uint8_t>((1 + rowBytes) * rowsDeflated, 0)));
  testing::AppendChunk(png, "IEND", {});
  return png;
}

// The output's width and height from its IHDR, without decoding its pixels.
std::pair<uint32_t, uint32_t> StatedSize(const fs::path& png) {
  const std::string bytes = Slurp(png);
  if (bytes.size() < 24) return {0, 0};
  const auto at = [&bytes](size_t i) {
    return uint32_t{static_cast<uint8_t>(bytes[i])} << 24 | uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(bytes[i + 2])} << 8 | uint32_t{static_cast<uint8_t>(bytes[i + 3])};
  };
  return {at(16), at(20)};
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

  // The reader runs in the same shell, in the background, before the tool opens the FIFO.
  const ToolRun toFifo = RunTool({input, "-o", (folder / "fifo").string()}, folder.path(),
                                 "cat " + Quote((folder / "fifo").string()) + " >" +
                                     Quote((folder / "elsewhere" / "from-fifo.png").string()) + " & ");
  EXPECT_EQ(toFifo.exitCode, 0) << toFifo.err;
  for (int wait = 0; wait < 100 && StatedSize(folder / "elsewhere" / "from-fifo.png").first == 0; ++wait) {
    usleep(20000);  // the backgrounded reader may still be writing its copy
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder / "fifo")));
  ExpectSameImage(Load(folder / "elsewhere" / "from-fifo.png"), glow, "through the FIFO");

  const ToolRun toLink = RunTool({input, "-o", (folder / "link.png").string()}, folder.path());
  EXPECT_EQ(toLink.exitCode, 0) << toLink.err;
  EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
  ExpectSameImage(Load(folder / "elsewhere" / "real.png"), glow, "through the link");

  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".outer-glow-", 0), std::string::npos) << entry.path();
  }
}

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
       limit + "cat " + Quote((folder / "zeros.png").string()) + " /dev/zero | ", {}, {"standard input: damaged PNG"}},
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
// images rendered one by one.
TEST_F(EndToEnd, JobsWaitTheirTurnWhenTheBudgetHoldsOneImage) {
  ScratchFolder folder("turns");
  std::vector<std::string> args = {"--jobs", "4", "-d", (folder / "out").string()};
  std::vector<minihost::RgbaImage> layers;
  for (uint32_t i = 0; i < 8; ++i) {
    layers.push_back(PatternLayer(300, 200, 20 + i));
    const std::string name = "layer" + std::to_string(i) + ".png";
    SavePng(folder / name, layers.back());
    args.push_back((folder / name).string());
  }
  const uint64_t need = RenderMemoryNeed(300, 200, 311, 211);  // Blur 5 grows each side by 11
  args.insert(args.begin(), {"--max-memory", std::to_string(need + need / 2)});
  const ToolRun run = RunTool(args, folder.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (uint32_t i = 0; i < 8; ++i) {
    const std::string name = "layer" + std::to_string(i) + ".png";
    ExpectSameImage(Load(folder / "out" / name), HostGlow(layers[i], minihost::EffectSettings{}), name);
  }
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

// The host hands over reduced fractions: equal scales give one image, however they are written.
TEST_F(EndToEnd, EqualRenderScalesGiveOneImage) {
  ScratchFolder folder("scales");
  const minihost::RgbaImage layer = PatternLayer(20, 10, 5);
  SavePng(folder / "layer.png", layer);
  const auto render = [&](const std::string& scale) {
    const ToolRun run = RunTool({"--render-scale", scale, (folder / "layer.png").string(), "-o",
                                 (folder / "glow.png").string()}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << scale << ": " << run.err;
    return Load(folder / "glow.png");
  };
  const minihost::RgbaImage half = render("1/2");
  EXPECT_EQ(half.width, 26);
  EXPECT_EQ(half.height, 16);
  for (const char* same : {"2/4", "1000/2000", "1/2,2/4", "1073741823/2147483646"}) ExpectSameImage(render(same), half, same);
  const minihost::RgbaImage full = render("1/1");
  EXPECT_EQ(full.width, 31);
  for (const char* same : {"3000/3000", "3000/3000,1/1", "2147483647/2147483647"}) ExpectSameImage(render(same), full, same);
}

// A batch interrupted at any moment leaves no temporary file, and its exit status is the signal's.
TEST_F(EndToEnd, InterruptedBatchesLeaveNoTemporaryFiles) {
  ScratchFolder folder("interrupted");
  std::vector<std::string> inputs;
  minihost::RgbaImage noisy = PatternLayer(700, 500, 12);
  for (size_t i = 0; i < noisy.pixels.size(); i += 4) noisy.pixels[i + 3] = static_cast<uint8_t>(noisy.pixels[i] | 1);
  for (int i = 0; i < 12; ++i) {
    const std::string name = (folder / ("layer" + std::to_string(i) + ".png")).string();
    SavePng(name, noisy);
    inputs.push_back(name);
  }
  int interrupted = 0;
  const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int round = 0; round < 12; ++round) {
    const int signalNumber = kSignals[round % 3];
    const fs::path out = folder / ("run" + std::to_string(round));
    std::vector<std::string> args = {OG_TOOL_BINARY, "-q", "--jobs", "4", "--composite", "-d", out.string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, OG_TOOL_BINARY, nullptr, nullptr, argv.data(), environ), 0);
    usleep(static_cast<useconds_t>(20000 + 15000 * round));  // from early in the batch to near its end
    kill(child, signalNumber);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signalNumber);
      ++interrupted;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": status " << status;
    }
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(out, ignored)) {
      EXPECT_EQ(entry.path().filename().string().rfind(".outer-glow-", 0), std::string::npos)
          << "round " << round << ", signal " << signalNumber << ": " << entry.path();
    }
  }
  EXPECT_GT(interrupted, 0) << "every batch ended before its signal";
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

// Standard output that cannot be written turns every printing action into a failure with the reason.
TEST_F(EndToEnd, PrintingActionsFailWhenStandardOutputCannotBeWritten) {
  ScratchFolder folder("stdout");
  SavePng(folder / "layer.png", PatternLayer(10, 10, 1));
  const struct {
    const char* redirect;
    const char* reason;
  } kOutputs[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
  for (const auto& output : kOutputs) {
    for (const char* action : {"--describe", "--about", "--help", "--version"}) {
      const ToolRun run = RunTool({action}, folder.path(), "", {}, output.redirect);
      EXPECT_EQ(run.exitCode, 1) << action << " " << output.redirect << ": " << run.err;
      EXPECT_NE(run.err.find(std::string("standard output: cannot write: ") + output.reason), std::string::npos)
          << action << " " << output.redirect << ": " << run.err;
    }
  }
  const ToolRun render = RunTool({(folder / "layer.png").string(), "-o", "-"}, folder.path(), "", {}, ">/dev/full");
  EXPECT_EQ(render.exitCode, 1) << render.err;
  EXPECT_NE(render.err.find("standard output: cannot write: No space left on device"), std::string::npos) << render.err;
  EXPECT_EQ(render.err.find("standard output: cannot write to standard output"), std::string::npos) << render.err;
}

// Messages name files with their control bytes escaped, and a module path that is a folder as such.
TEST_F(EndToEnd, MessagesEscapeControlBytesAndNameFolders) {
  ScratchFolder folder("messages");
  SavePng(folder / "layer.png", PatternLayer(10, 10, 1));
  const ToolRun forged = RunTool({(folder / "no\nsuch\x1b[2J.png").string(), "-o", (folder / "out.png").string()},
                                 folder.path());
  EXPECT_EQ(forged.exitCode, 1);
  EXPECT_NE(forged.err.find("no\\nsuch\\x1B[2J.png: cannot open"), std::string::npos) << forged.err;
  EXPECT_EQ(std::count(forged.err.begin(), forged.err.end(), '\n'), 1) << forged.err;
  EXPECT_EQ(forged.err.find('\x1b'), std::string::npos) << forged.err;

  const ToolRun folderModule = RunTool({"--module", folder.path().string(), (folder / "layer.png").string(), "-o",
                                        (folder / "out.png").string()}, folder.path());
  EXPECT_EQ(folderModule.exitCode, 1);
  EXPECT_NE(folderModule.err.find(": is a folder, not an effect module"), std::string::npos) << folderModule.err;
}

}  // namespace
}  // namespace outerglow
