// The outer-glow command line as a user meets it: usage errors and their exit status, the
// printing actions on a standard output that fails, and messages that name files safely.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <tuple>

#include "EndToEndRig.h"
#include "glow/ParameterNames.h"
#include "glow/ValueText.h"

namespace outerglow {
namespace {

using namespace endtoend;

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
      // A render scale that no host would render the size the command line gives at: refused
      // before any frame is read, and the module's own cap is not reached.
      {{"--render-scale", "1/65536", "--print-geometry", "16x16"},
       "--render-scale 1/65536 is refused for a 16 x 16 layer: its output's width and height at full resolution "
       "would pass 30000 pixels"},
      {{"--render-scale", "1/16", "--print-geometry", "1920x1080"}, "1920 x 1080 layer: its output's width at"},
      {{"--render-scale", "1/1,1/4294967295", "--raw", "1x1", input, "-o", "-"},
       "--render-scale 1/1,1/4294967295 is refused for a 1 x 1 layer: its output's height"},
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
  // Render scales under which the output at full resolution stays within 30000 pixels, and the
  // module's cap at full resolution, are geometry as before.
  for (const auto& [scale, size, geometry] : {std::tuple{"1/15", "1920x1080", "1921x1081+0+0"},
                                              std::tuple{"1/1", "30000x30000", "30000x30000+5+5"}}) {
    const ToolRun printed = RunTool({"--render-scale", scale, "--print-geometry", size}, folder.path());
    EXPECT_EQ(printed.exitCode, 0) << scale << ": " << printed.err;
    EXPECT_EQ(printed.out, std::string(geometry) + "\n") << scale;
  }
}

// --help shows each parameter's range and default as the module declares them (the records this
// suite's own host received), and with a module that does not load it still prints the rest,
// says why and exits 0.
TEST_F(EndToEnd, HelpShowsTheRangesAndDefaultsTheModuleDeclares) {
  ScratchFolder folder("help");
  // The text as one line: the help's wrapping and indents become single spaces.
  const auto flat = [](const std::string& text) {
    std::string line;
    for (const char c : text) {
      if ((c == ' ' || c == '\n') && (line.empty() || line.back() == ' ')) continue;
      line += c == '\n' ? ' ' : c;
    }
    return line;
  };
  const ToolRun loaded = RunTool({"--help"}, folder.path());
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  const ToolRun missing = RunTool({"--help", "--module", (folder / "none.vlx").string()}, folder.path());
  ASSERT_EQ(missing.exitCode, 0) << missing.err;
  size_t shown = 0;
  for (const velmora::ParamRecord& param : effect_->params) {
    std::string values;
    if (param.type == velmora::kParamFixedSlider) {
      const velmora::FixedSliderValue& s = param.u.slider;
      values = glow::FixedToDecimal(s.validMin, s.precision) + " to " + glow::FixedToDecimal(s.validMax, s.precision) +
               " (default " + glow::FixedToDecimal(s.defaultValue, s.precision) + ")";
    } else if (param.type == velmora::kParamColour) {
      char hex[32];
      const velmora::Pixel& p = param.u.colour.defaultColour;
      std::snprintf(hex, sizeof hex, "(default %02X%02X%02X)", p.red, p.green, p.blue);
      values = hex;
    } else {
      continue;
    }
    ++shown;
    EXPECT_NE(flat(loaded.out).find(values), std::string::npos) << minihost::DeclaredName(param) << ": " << values;
    EXPECT_EQ(flat(missing.out).find(values), std::string::npos) << minihost::DeclaredName(param);
  }
  EXPECT_EQ(shown, glow::kParameterNameCount);
  EXPECT_NE(flat(missing.out).find("The effect module did not load, so its parameters' ranges and defaults are not "
                                   "shown: cannot load " + (folder / "none.vlx").string()),
            std::string::npos)
      << missing.out;
  EXPECT_EQ(missing.out.find("Usage: outer-glow"), 0u);
}

// --progress ends every run, short or long, with one summary line: how many images (PNG) or
// frames (raw), the time and the rate; failures are counted apart. -q silences it.
TEST_F(EndToEnd, ProgressEndsWithOneSummaryLine) {
  ScratchFolder folder("summary");
  std::string stream;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const fs::path file = folder / ("layer-" + std::to_string(seed) + ".png");
    SavePng(file, PatternLayer(7, 5, seed));
    stream += Slurp(file);
  }
  std::ofstream(folder / "three.png", std::ios::binary) << stream;
  std::ofstream(folder / "frames.raw", std::ios::binary) << std::string(4 * 7 * 5 * 4, '\x40');
  std::ofstream(folder / "broken.png", std::ios::binary) << "not a PNG";
  const std::string layer1 = (folder / "layer-1.png").string();
  const std::string out = (folder / "out").string();
  const struct {
    std::vector<std::string> args;
    fs::path stdinFile;
    std::string counted;  // the summary's count, before " in "
  } kCases[] = {
      {{layer1, "-o", out + ".png"}, {}, "1 image"},
      {{layer1, (folder / "layer-2.png").string(), (folder / "layer-3.png").string(), "-d", out}, {}, "3 images"},
      {{"-", "-o", "-"}, folder / "three.png", "3 images"},
      {{"--raw", "7x5", "-", "-o", "-"}, folder / "frames.raw", "4 frames"},
      {{layer1, (folder / "broken.png").string(), "-d", out}, {}, "1 image"},
  };
  const std::regex summary("outer-glow: ([0-9]+ (image|frame)s?) in [0-9]+[.][0-9]{2} s, [0-9]+[.][0-9] frames/s"
                           "(; 1 failed)?\n$");
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--progress");
    const ToolRun run = RunTool(args, folder.path(), "", c.stdinFile);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.err, found, summary)) << c.counted << ":\n" << run.err;
    EXPECT_EQ(found[1].str(), c.counted) << run.err;
    EXPECT_EQ(found[3].matched, run.exitCode == 1) << run.err;
    args.insert(args.begin(), "-q");
    EXPECT_EQ(RunTool(args, folder.path(), "", c.stdinFile).err.find(" in "), std::string::npos) << c.counted;
  }
}

// A layer with no transparent pixel at all has its glow only outside its edges: one note says
// so, once a stream, never under -q, never for a layer with any pixel less than opaque.
TEST_F(EndToEnd, ALayerWithNoTransparentPixelGetsOneNote) {
  ScratchFolder folder("opaque");
  minihost::RgbaImage opaque = PatternLayer(6, 4, 1);
  for (size_t at = 3; at < opaque.pixels.size(); at += 4) opaque.pixels[at] = 255;
  minihost::RgbaImage almost = opaque;
  almost.pixels[4 * 9 + 3] = 254;
  SavePng(folder / "opaque.png", opaque);
  SavePng(folder / "almost.png", almost);
  std::ofstream(folder / "opaque-stream.png", std::ios::binary)
      << Slurp(folder / "opaque.png") + Slurp(folder / "opaque.png") + Slurp(folder / "opaque.png");
  // Opaque as ARGB, the alpha first; as RGBA its alpha bytes are 0x40.
  std::string argb;
  for (int pixel = 0; pixel < 6 * 4 * 3; ++pixel) argb += "\xff\x40\x40\x40";
  std::ofstream(folder / "opaque.raw", std::ios::binary) << argb;
  const std::string note = "no pixel is transparent, so the glow shows only outside the layer";
  const std::string out = (folder / "out").string();
  const struct {
    std::vector<std::string> args;
    fs::path stdinFile;
    size_t notes;
  } kCases[] = {
      {{(folder / "opaque.png").string(), "-o", out + ".png"}, {}, 1},
      {{"-q", (folder / "opaque.png").string(), "-o", out + ".png"}, {}, 0},
      {{(folder / "almost.png").string(), "-o", out + ".png"}, {}, 0},
      {{"-", "-o", "-"}, folder / "opaque-stream.png", 1},
      {{"--raw", "6x4", "-", "-o", "-"}, folder / "opaque.raw", 0},
      {{"--raw", "6x4", "--pixel-format", "argb", "-", "-o", "-"}, folder / "opaque.raw", 1},
  };
  for (const auto& c : kCases) {
    const ToolRun run = RunTool(c.args, folder.path(), "", c.stdinFile);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    size_t notes = 0;
    for (size_t at = run.err.find(note); at != std::string::npos; at = run.err.find(note, at + 1)) ++notes;
    EXPECT_EQ(notes, c.notes) << run.err;
  }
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
