// The outer-glow binary as a user runs it: its pictures against the stand-in host's own render of
// the same layer, batches, compositing, and every way a run can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include "Composite.h"
#include "MiniHost.h"
#include "PngIo.h"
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
// the same shell (limits, traps) and `stdinFile` feeds standard input.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& scratch,
               const std::string& shellPrefix = "", const fs::path& stdinFile = {}) {
  const fs::path out = scratch / "run.stdout";
  const fs::path err = scratch / "run.stderr";
  std::string command = shellPrefix + Quote(program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " <" + Quote(stdinFile.empty() ? std::string("/dev/null") : stdinFile.string());
  command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int status = std::system(command.c_str());
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(out);
  run.err = Slurp(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

ToolRun RunTool(const std::vector<std::string>& args, const fs::path& scratch, const std::string& shellPrefix = "",
            const fs::path& stdinFile = {}) {
  return RunProgram(OG_TOOL_BINARY, args, scratch, shellPrefix, stdinFile);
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
  tuned.blur = 491520;  // 7.5
  tuned.intensity = 80 << 16;
  tuned.colour = velmora::Pixel{255, 0x12, 0xAB, 0x34};
  minihost::EffectSettings scaled;
  scaled.blur = 3 << 16;
  scaled.downsampleXDen = 2;
  scaled.downsampleYDen = 3;
  scaled.quality = 0;
  minihost::EffectSettings unblurred;
  unblurred.blur = 0;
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
  settings.blur = 2 << 16;
  settings.intensity = 50 << 16;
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
  settings.blur = 278528;  // 4.25
  settings.intensity = 120 << 16;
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

TEST_F(EndToEnd, UsageErrorsExitTwoAndNameTheRange) {
  ScratchFolder folder("usage");
  SavePng(folder / "layer.png", PatternLayer(8, 8, 2));
  const std::string input = (folder / "layer.png").string();
  const std::string output = (folder / "out.png").string();
  const struct {
    std::vector<std::string> args;
    const char* message;
  } kCases[] = {
      {{"--blur", "60", input, "-o", output}, "--blur 60 is outside Blur's range, 0.0 to 50.0"},
      {{"--blur", "-0.1", input, "-o", output}, "Blur's range, 0.0 to 50.0"},
      {{"--intensity", "600.1", input, "-o", output}, "Intensity's range, 0.0 to 600.0"},
      {{"--intensity", "-5", input, "-o", output}, "Intensity's range, 0.0 to 600.0"},
      {{"--render-scale", "3/2", input, "-o", output}, "1 <= N <= D"},
      {{"--colour", "FFFFFF", input, "-o", output}, "unknown option --colour"},
      {{input, (folder / "sub" / "layer.png").string(), "-d", (folder / "outdir").string()}, "would both be written"},
      {{input}, "-o OUTPUT.png or -d OUTDIR"},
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

}  // namespace
}  // namespace outerglow
