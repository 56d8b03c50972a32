// The outer-glow binary's pictures against the stand-in host's own render of the same layer:
// the default output, compositing and flattening, batches, any --jobs, render scales, and the
// module found beside the installed tool.
#include <gtest/gtest.h>

#include "EndToEndRig.h"

namespace outerglow {
namespace {

using namespace endtoend;

// Each case pairs command-line options with the host settings they should parse to, and the tool's
// PNG must match the host's render of the same layer pixel for pixel. A wrong default, a misread
// option or a lossy save would all show up as a difference.
TEST_F(EndToEnd, DefaultOutputIsExactlyTheModulesRender) {
  ScratchFolder folder("default");
  const minihost::RgbaImage layer = PatternLayer(61, 37, 1);
  SavePng(folder / "layer.png", layer);
  minihost::EffectSettings tuned;
  // Slider values are 16.16 fixed point, so 7.5 is 7.5 * 65536 = 491520, and whole numbers can be
  // written as a shift, as in 80 << 16.
  tuned.Set("Blur", 491520);  // 7.5
  tuned.Set("Intensity", 80 << 16);
  // Alpha comes first in the pixel, then red, green and blue: the option #12ab34 has to arrive as
  // 255, 0x12, 0xAB, 0x34.
  tuned.Set("Color", velmora::Pixel{255, 0x12, 0xAB, 0x34});
  minihost::EffectSettings scaled;
  scaled.Set("Blur", 3 << 16);
  // The two axes get different denominators, so a tool that swapped them or applied one to both
  // would not match.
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
    // Every case writes the same glow.png. Stopping here on a failure keeps the comparison below
    // from reading the picture an earlier case left behind.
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
  // The picture is decoded straight from the captured bytes, so anything else the tool printed to
  // standard output ahead of the PNG would break it. The colour is given here in capitals and
  // without the #, yet must match the same tuned settings.
  ASSERT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(piped.out.data()), piped.out.size(), &fromPipe, &error))
      << error;
  ExpectSameImage(fromPipe, HostGlow(layer, tuned), "piped");
}

// The expected pictures are built in this process from the host's glow with the composite and
// flatten functions, then compared with what the tool writes for the matching options.
TEST_F(EndToEnd, CompositeAndBackgroundFinishWhatTheHostShows) {
  ScratchFolder folder("composite");
  const minihost::RgbaImage layer = PatternLayer(9, 6, 4);
  SavePng(folder / "small.png", layer);
  minihost::EffectSettings settings;
  settings.Set("Blur", 2 << 16);
  settings.Set("Intensity", 50 << 16);
  int32_t originX = 0, originY = 0;
  const minihost::RgbaImage glow = HostGlow(layer, settings, &originX, &originY);
  // With an origin of 0 a tool that ignored the offset would still pass, so the test insists on a
  // real one before comparing anything.
  ASSERT_GT(originX, 0);  // the layer sits inside the enlarged output, so placement matters
  const velmora::Pixel background{255, 0x10, 0x20, 0x30};

  // Compositing and flattening change the image they are given, so each expected picture starts
  // from its own copy and glow itself stays as rendered.
  minihost::RgbaImage composite = glow;
  glow::CompositeLayerOverGlow(layer, originX, originY, &composite);
  minihost::RgbaImage flatGlow = glow;
  glow::FlattenOnto(background, &flatGlow);
  // This copy is taken after the layer went on, which fixes the order for the combined options:
  // layer over glow first, background beneath the result last.
  minihost::RgbaImage flatComposite = composite;
  glow::FlattenOnto(background, &flatComposite);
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

// One bad input must not cost the others their results: the run reports failure as a whole, yet
// each readable layer is still rendered and saved under its own name.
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
    // Sizes run from 20 x 31 at i = 0 to 55 x 16 at i = 5, so no two jobs share dimensions. The
    // subtraction is unsigned and would wrap from i = 11 on.
    const minihost::RgbaImage layer = PatternLayer(static_cast<int32_t>(20 + 7 * i), static_cast<int32_t>(31 - 3 * i), i);
    SavePng(folder / name, layer);
    good.emplace_back(name, layer);
    args.push_back((folder / name).string());
    // The bad inputs go in after the third layer, so good ones stand both before and after them.
    // notes.png exists but holds plain text, while missing.png is never created.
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
  // A directory is listed in no particular order, so the names are sorted. The expected ones,
  // layer0.png to layer5.png, are already in order because their numbers have one digit.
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
  // hardware_concurrency may return 0 when the count is unknown. The floor of 4 covers that and
  // also guarantees that the second run never repeats --jobs 1.
  const unsigned cores = std::max(4u, std::thread::hardware_concurrency());
  minihost::EffectSettings settings;
  settings.Set("Blur", 20 << 16);
  settings.Set("Intensity", 150 << 16);
  const velmora::Pixel background{255, 0x20, 0x18, 0x10};
  std::vector<std::pair<std::string, minihost::RgbaImage>> layers;
  layers.emplace_back("large.png", PatternLayer(900, 620, 7));
  // The frames go from 40 x 300 to 640 x 100, wider and lower each time, so the batch mixes quite
  // different shapes with the large image.
  for (uint32_t i = 0; i < 5; ++i) {
    layers.emplace_back("frame" + std::to_string(i) + ".png",
                        PatternLayer(static_cast<int32_t>(40 + 150 * i), static_cast<int32_t>(300 - 50 * i), 20 + i));
  }
  for (const auto& [name, layer] : layers) SavePng(folder / name, layer);
  const auto expected = [&](const minihost::RgbaImage& layer) {
    int32_t originX = 0, originY = 0;
    minihost::RgbaImage result = HostGlow(layer, settings, &originX, &originY);
    glow::CompositeLayerOverGlow(layer, originX, originY, &result);
    glow::FlattenOnto(background, &result);
    return result;
  };
  const std::vector<std::string> options = {"--blur", "20", "--intensity", "150", "--composite", "--background",
                                            "201810"};
  for (const bool batch : {false, true}) {
    // The map is fresh for each mode, so single runs are compared with single runs and batches
    // with batches.
    std::map<std::string, std::string> firstFiles;  // output name -> file bytes at --jobs 1
    // The order matters: --jobs 1 has to come first, because it fills the map that the second run
    // is checked against.
    for (const unsigned jobs : {1u, cores}) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"--jobs", std::to_string(jobs)});
      // Each combination writes to its own folder, such as out-1-4 for a batch at 4 jobs, so no
      // run can be judged by files another one left.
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
        // A single run renders only the large image, so the frames have no file to check there.
        if (!batch && name != "large.png") continue;
        const std::string what = name + " at --jobs " + std::to_string(jobs) + (batch ? " in a batch" : " alone");
        ExpectSameImage(Load(out / name), expected(layer), what);
        const std::string bytes = Slurp(out / name);
        if (jobs == 1) {
          firstFiles[name] = bytes;
        } else {
          // This is stricter than the pixel check above: the encoded bytes must agree too.
          // EXPECT_TRUE on the comparison keeps whole PNG files out of the failure message.
          EXPECT_TRUE(bytes == firstFiles[name]) << what << ": the file differs from --jobs 1";
        }
      }
    }
  }
}

// The host hands over reduced fractions: equal scales give one image, however they are written.
TEST_F(EndToEnd, EqualRenderScalesGiveOneImage) {
  ScratchFolder folder("scales");
  const minihost::RgbaImage layer = PatternLayer(20, 10, 5);
  SavePng(folder / "layer.png", layer);
  // The lambda returns an image, and ASSERT macros work only in functions returning void, so the
  // exit code is checked with EXPECT. The image is held in memory, so later calls may overwrite
  // glow.png.
  const auto render = [&](const std::string& scale) {
    const ToolRun run = RunTool({"--render-scale", scale, (folder / "layer.png").string(), "-o",
                                 (folder / "glow.png").string()}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << scale << ": " << run.err;
    return Load(folder / "glow.png");
  };
  const minihost::RgbaImage half = render("1/2");
  // The 20 x 10 layer grows by 6 each way at half scale, while at full scale below its width grows
  // by 11 to 31. The two scales therefore give different pictures, and a tool that ignored the
  // option would fail.
  EXPECT_EQ(half.width, 26);
  EXPECT_EQ(half.height, 16);
  // The last fraction is exactly one half, since 2 * 1073741823 = 2147483646, with terms close to
  // the top of a signed 32-bit integer. The one before it writes the same scale differently for
  // each axis.
  for (const char* same : {"2/4", "1000/2000", "1/2,2/4", "1073741823/2147483646"}) ExpectSameImage(render(same), half, same);
  const minihost::RgbaImage full = render("1/1");
  EXPECT_EQ(full.width, 31);
  for (const char* same : {"3000/3000", "3000/3000,1/1", "2147483647/2147483647"}) ExpectSameImage(render(same), full, same);
}

TEST_F(EndToEnd, DescribeAndAboutShowWhatTheModuleDeclares) {
  ScratchFolder folder("describe");
  const ToolRun describe = RunTool({"--describe"}, folder.path());
  ASSERT_EQ(describe.exitCode, 0) << describe.err;
  // Names as a host shows them: the default texts, never the string table's keys.
  EXPECT_EQ(describe.out.find("$$$/"), std::string::npos) << describe.out;
  // Each text is searched for on its own, so the order and the spacing between entries are not
  // checked, except where a text includes its own spaces or line end.
  for (const char* line : {"effect Lithara Outer Glow", "  name:         Lithara Outer Glow\n",
                           "match name:   ORVL LLS Outer Glow", "category:     Lithara Layer Effects\n",
                           "entry point:  FilterMain", "'eFKT'", "interface 13.26",
                           "1 Color: colour, value FAFABE, default FAFABE",
                           "2 Blur: fixed slider, valid 0.0 to 50.0, slider 0.0 to 50.0, default 5.0, precision 1",
                           "3 Intensity: fixed slider, valid 0.0 to 600.0, slider 0.0 to 600.0, default 0.0, precision 1"}) {
    EXPECT_NE(describe.out.find(line), std::string::npos) << line << "\n" << describe.out;
  }
  const ToolRun about = RunTool({"--about"}, folder.path());
  ASSERT_EQ(about.exitCode, 0) << about.err;
  // Searching backwards from position 0 can only match at the very start, so this asks for the
  // title and a blank line before anything else.
  EXPECT_EQ(about.out.rfind("Lithara Outer Glow, v1.2\n\n", 0), 0u) << about.out;
  // The three escaped bytes are the UTF-8 form of the curly apostrophe, so the text must come out
  // as UTF-8.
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
  // Checking the module's place first separates a wrong install layout from a tool that fails to
  // look there.
  ASSERT_TRUE(fs::is_regular_file(prefix / "lib/velmora/plug-ins" / fs::path(OG_MODULE_FILE).filename()));
  const minihost::RgbaImage layer = PatternLayer(30, 20, 6);
  SavePng(folder / "layer.png", layer);
  // RunProgram is used because RunTool would start the binary in the build tree. No --module is
  // passed, so the tool has to locate the module itself.
  const ToolRun run = RunProgram(tool.string(), {(folder / "layer.png").string(), "-o", (folder / "glow.png").string()}, folder.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectSameImage(Load(folder / "glow.png"), HostGlow(layer, minihost::EffectSettings{}), "installed");
}

}  // namespace
}  // namespace outerglow
