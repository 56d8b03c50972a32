// The pipeline options as parsed: raw frames, the canvas, the geometry, progress and verbosity,
// and output names that promise another image format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/Options.h"

namespace outerglow {
namespace {

// Hands argument lists straight to ParseOptions, with no tool process started, and checks the
// Options it fills or the error text it leaves. Accepted lists are checked first, then refused
// ones, then output names on both sides of the PNG-only rule. Refusals are matched by a fragment
// of the message, so wording around that fragment may change freely.
TEST(PipelineOptions, ReadTheirValues) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--raw", "1920x1080", "--pixel-format", "argb", "--canvas", "even", "--progress", "-v",
                            "-", "-o", "-"},
                           &o, &error))
      << error;
  // Stops the test here if no frame size was stored, since the next lines dereference it.
  ASSERT_TRUE(o.raw);
  EXPECT_EQ(o.raw->width, 1920);
  EXPECT_EQ(o.raw->height, 1080);
  EXPECT_EQ(o.pixelFormat, PixelFormat::Argb);
  EXPECT_EQ(o.settings.canvas, glow::CanvasMode::Even);
  EXPECT_TRUE(o.progress);
  EXPECT_TRUE(o.verbose);
  // The same Options is parsed into again. This list also covers the joined --name=value form, a
  // capital X between the sides, and sides of 0, which --raw refuses.
  ASSERT_TRUE(ParseOptions({"--print-geometry=0X0", "--canvas=layer"}, &o, &error)) << error;
  EXPECT_EQ(o.action, Action::PrintGeometry);
  EXPECT_EQ(o.printGeometry->width, 0);
  EXPECT_EQ(o.settings.canvas, glow::CanvasMode::Layer);
  // A stream on standard input may go to numbered files.
  EXPECT_TRUE(ParseOptions({"-", "-d", "frames"}, &o, &error)) << error;
}

TEST(PipelineOptions, UsageErrorsSayWhatIsWrong) {
  // The sizes sit at the edges of the rule: 0x10 has a side below 1, 30001x2 is one past the upper
  // limit, and 12 has no second side.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } kCases[] = {
      {{"--raw", "0x10", "-", "-o", "-"}, "--raw takes WxH with whole sides from 1 to 30000, not '0x10'"},
      {{"--raw", "30001x2", "-", "-o", "-"}, "from 1 to 30000"},
      {{"--raw", "12", "-", "-o", "-"}, "--raw takes WxH"},
      {{"--raw", "4x4", "-", "-o", "raw.out"}, "--raw writes its frames to standard output: use -o -"},
      {{"--raw", "4x4", "-", "-d", "out"}, "use -o -"},
      {{"--raw", "4x4", "a.raw", "b.raw", "-d", "out"}, "--raw reads one input"},
      {{"--pixel-format", "abgr", "a.png", "-o", "x.png"}, "--pixel-format takes rgba, bgra or argb, not 'abgr'"},
      {{"--canvas", "odd", "a.png", "-o", "x.png"}, "--canvas takes effect, layer or even, not 'odd'"},
      {{"--print-geometry", "-1x5"}, "--print-geometry takes WxH with whole sides from 0"},
      {{"--progress=yes", "a.png", "-o", "x.png"}, "--progress takes no value"},
      {{"-", "a.png", "-d", "out"}, "standard input '-' may hold many images: give it as the only input"},
  };
  for (const auto& c : kCases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, &o, &error)) << c.message;
    // A row may hold only part of the text: 30001x2 looks just for the range.
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
  }
}

TEST(PipelineOptions, OutputNamesOfOtherImageFormatsAreRefusedInAnyCase) {
  for (const char* name : {"out.jpg", "OUT.JPEG", "a/b.WebP", "x.tif", "x.tiff", "x.GIF", "x.bmp", "x.avif",
                           "x.exr"}) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions({"a.png", "-o", name}, &o, &error)) << name;
    EXPECT_NE(error.find("outer-glow writes PNG only"), std::string::npos) << error;
    // ImageMagick's command: convert on Linux, magick on Windows, where convert is another program.
#if defined(_WIN32)
    EXPECT_NE(error.find("outer-glow IN.png -o - | magick - " + std::string(name)), std::string::npos) << error;
#else
    // The suggested command repeats the name as typed, so OUT.JPEG must end it in capitals, while
    // IN.png is literal and not the a.png given.
    EXPECT_NE(error.find("outer-glow IN.png -o - | convert - " + std::string(name)), std::string::npos) << error;
#endif
  }
  // Names that only look alike, and names without an extension, are PNG's to take.
  for (const char* name : {"out.png", "jpg", "out.jpg.png", "out.jp", "-", "dir.tiff/out"}) {
    Options o;
    std::string error;
    // In out.jpg.png only the last extension counts, and in dir.tiff/out the dot belongs to the
    // folder.
    EXPECT_TRUE(ParseOptions({"a.png", "-o", name}, &o, &error)) << name << ": " << error;
  }
}

}  // namespace
}  // namespace outerglow
