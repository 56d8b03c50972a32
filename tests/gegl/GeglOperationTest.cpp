// lithara:outer-glow in GEGL's command line, as a user runs it: at the reference settings (what
// the operation's properties express of them) its PNG holds the tool's pixels, colour under
// alpha 0 included, for inputs with and without colour chunks, through GEGL's 16-bit PNG and
// through an 8-bit png-save; and without its effect module it is not there and says why once.
// Every run is hermetic: its own HOME and XDG folders, no display, GEGL_PATH naming the build's
// operation and GEGL's own. A build without the gegl command skips these; CI installs it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MiniHost.h"
#include "PipelineRun.h"
#include "TestPng.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;
using testing::AppendChunk;
using testing::DecodeForTest;
using testing::PipelineRun;
using testing::ReadBytes;
using testing::RunShell;
using testing::ScratchFolder;
using testing::ShellQuote;
using testing::WriteBytes;

// One row of the reference settings as both sides take it: the tool's options and the
// operation's properties, for what the properties express (blur, intensity, colour, composite).
struct Setting {
  std::string name;
  std::vector<std::string> toolOptions;
  std::vector<std::string> properties;
};

std::vector<Setting> ReferenceSettings() {
  std::vector<Setting> settings;
  std::ifstream table(OG_REFERENCE_SETTINGS);
  std::string row;
  while (std::getline(table, row)) {
    if (row.empty() || row[0] == '#') continue;
    Setting setting;
    setting.name = row.substr(0, row.find(" | "));
    const size_t from = row.find(" | ") + 3;
    std::istringstream options(row.substr(from, row.find(" | ", from) - from));
    bool composite = false;
    for (std::string option, value; options >> option;) {
      if (option == "--composite") {
        composite = true;
        continue;
      }
      options >> value;
      if (option != "--blur" && option != "--intensity" && option != "--color") continue;
      setting.toolOptions.insert(setting.toolOptions.end(), {option, value});
      setting.properties.push_back(option.substr(2) + "=" + (option == "--color" ? "#" : "") + value);
    }
    if (composite) setting.toolOptions.push_back("--composite");
    setting.properties.push_back(composite ? "composite=true" : "composite=false");
    settings.push_back(setting);
  }
  return settings;
}

// The sample with the colour chunks an ImageMagick PNG carries (gAMA 1/2.2 and sRGB's primaries
// in cHRM) and no sRGB chunk, right after its IHDR.
std::vector<uint8_t> WithColourChunks(const std::vector<uint8_t>& png) {
  constexpr size_t kPastIhdr = 8 + 12 + 13;
  std::vector<uint8_t> out(png.begin(), png.begin() + kPastIhdr);
  AppendChunk(out, "gAMA", {0, 0, 0xb1, 0x8f});
  std::vector<uint8_t> chromaticities;
  for (const uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) {
    for (int shift = 24; shift >= 0; shift -= 8) chromaticities.push_back(static_cast<uint8_t>(v >> shift));
  }
  AppendChunk(out, "cHRM", chromaticities);
  out.insert(out.end(), png.begin() + kPastIhdr, png.end());
  return out;
}

// "" where the images hold the same bytes, else how many differ and where the first lies.
std::string Difference(const minihost::RgbaImage& a, const minihost::RgbaImage& b) {
  if (a.width != b.width || a.height != b.height) {
    return std::to_string(a.width) + " x " + std::to_string(a.height) + " against " + std::to_string(b.width) +
           " x " + std::to_string(b.height);
  }
  size_t count = 0;
  size_t first = 0;
  for (size_t i = a.pixels.size(); i-- > 0;) {
    if (a.pixels[i] != b.pixels[i]) ++count, first = i;
  }
  if (count == 0) return "";
  const size_t pixel = first / minihost::kBytesPerPixel;
  const size_t width = static_cast<size_t>(a.width);
  return std::to_string(count) + " bytes differ, the first at (" + std::to_string(pixel % width) + ", " +
         std::to_string(pixel / width) + "): " + std::to_string(a.pixels[first]) + " against " +
         std::to_string(b.pixels[first]);
}

class GeglOperation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v gegl >/dev/null 2>&1") != 0) GTEST_SKIP() << "gegl is not installed";
    fs::create_directories(folder_ / "home");
    // A missing operation passes its input through with status 0: make sure it is there first.
    const PipelineRun exists = Gegl(Operations(), "--exists lithara:outer-glow");
    ASSERT_EQ(exists.exitCode, 0) << exists.err;
  }

  std::string Operations() const {
    return fs::path(OG_GEGL_OPERATION).parent_path().string() + ":" OG_GEGL_STOCK_PLUGINDIR;
  }

  // gegl with `arguments` (already quoted), its operations from `geglPath`.
  PipelineRun Gegl(const std::string& geglPath, const std::string& arguments) {
    const std::string home = (folder_ / "home").string();
    return RunShell("env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + ShellQuote(home) + " XDG_CACHE_HOME=" +
                        ShellQuote(home + "/cache") + " XDG_CONFIG_HOME=" + ShellQuote(home + "/config") +
                        " XDG_DATA_HOME=" + ShellQuote(home + "/data") + " GEGL_PATH=" + ShellQuote(geglPath) +
                        " gegl " + arguments,
                    folder_.path());
  }

  minihost::RgbaImage ToolPixels(const fs::path& input, const std::vector<std::string>& options) {
    std::string command = ShellQuote(OG_TOOL_BINARY) + " -q";
    for (const std::string& option : options) command += " " + ShellQuote(option);
    const fs::path out = folder_ / "tool.png";
    const PipelineRun run = RunShell(command + " " + ShellQuote(input.string()) + " -o " + ShellQuote(out.string()),
                                     folder_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return DecodeForTest(ReadBytes(out));
  }

  ScratchFolder folder_{"og-gegl"};
};

TEST_F(GeglOperation, PixelsEqualTheToolsAtTheReferenceSettings) {
  const std::vector<uint8_t> sample = ReadBytes(OG_SAMPLE);
  WriteBytes(folder_ / "plain.png", sample);
  WriteBytes(folder_ / "chunks.png", WithColourChunks(sample));
  // GEGL's PNG from -o is 16-bit, each byte widened by 257, which the tool's reader narrows back;
  // png-save at bitdepth 8 writes the bytes themselves.
  static const struct {
    const char* input;
    bool eightBit;
  } kCases[] = {{"plain.png", false}, {"chunks.png", false}, {"chunks.png", true}};
  std::vector<Setting> settings = ReferenceSettings();
  ASSERT_EQ(settings.size(), 4u);
  // A Blur that rounds up to a whole 12 in 16.16 (truncated it would stay below 12, and the
  // output would be a pixel smaller each way) and a colour other than the default and orange.
  settings.push_back({"a-blur-rounding-up-to-12",
                      {"--blur", "11.99999999", "--intensity", "33.3", "--color", "10e0a0", "--composite"},
                      {"blur=11.99999999", "intensity=33.3", "color=#10e0a0", "composite=true"}});
  for (const Setting& setting : settings) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(setting.name + ", " + c.input + (c.eightBit ? ", png-save at 8 bits" : ", -o"));
      const fs::path input = folder_ / c.input;
      const fs::path out = folder_ / "gegl.png";
      std::string chain = ShellQuote(input.string()) + (c.eightBit ? "" : " -o " + ShellQuote(out.string())) +
                          " -- lithara:outer-glow";
      for (const std::string& property : setting.properties) chain += " " + ShellQuote(property);
      if (c.eightBit) chain += " gegl:png-save " + ShellQuote("path=" + out.string()) + " bitdepth=8";
      const PipelineRun run = Gegl(Operations(), chain);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(Difference(DecodeForTest(ReadBytes(out)), ToolPixels(input, setting.toolOptions)), "");
      fs::remove(out);
    }
  }
}

// A value outside the module's range, or not a number, is GObject's to refuse: it says so and
// the property keeps the value it had (here the declared default), never a value past the range.
TEST_F(GeglOperation, ValuesOutsideTheRangeAreRefusedAndTheDefaultKept) {
  WriteBytes(folder_ / "in.png", ReadBytes(OG_SAMPLE));
  const minihost::RgbaImage defaults = ToolPixels(folder_ / "in.png", {"--composite"});
  for (const char* property : {"blur=50.0001", "blur=-1", "blur=nan", "intensity=601", "intensity=inf"}) {
    SCOPED_TRACE(property);
    const fs::path out = folder_ / "gegl.png";
    const PipelineRun run = Gegl(Operations(), ShellQuote((folder_ / "in.png").string()) + " -o " +
                                                   ShellQuote(out.string()) + " -- lithara:outer-glow " + property);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("out of range for property"), std::string::npos) << run.err;
    EXPECT_EQ(Difference(DecodeForTest(ReadBytes(out)), defaults), "");
  }
}

// Without its effect module (the plug-in alone in a folder) the operation is not registered, so
// --exists answers no and a chain naming it runs as GEGL runs any unknown operation, without a
// crash; the run says why, once.
TEST_F(GeglOperation, WithoutItsModuleIsNotThereAndSaysWhyOnce) {
  const fs::path alone = folder_ / "alone";
  fs::create_directories(alone);
  fs::copy_file(OG_GEGL_OPERATION, alone / fs::path(OG_GEGL_OPERATION).filename());
  const std::string geglPath = alone.string() + ":" OG_GEGL_STOCK_PLUGINDIR;
  const std::string why = "lithara:outer-glow is not available: no effect module found beside";
  const PipelineRun exists = Gegl(geglPath, "--exists lithara:outer-glow");
  EXPECT_EQ(exists.exitCode, 1) << exists.err;  // GEGL's "no such operation", not a crash
  EXPECT_NE(exists.err.find(why), std::string::npos) << exists.err;
  WriteBytes(folder_ / "in.png", ReadBytes(OG_SAMPLE));
  const PipelineRun run = Gegl(geglPath, ShellQuote((folder_ / "in.png").string()) + " -o " +
                                             ShellQuote((folder_ / "out.png").string()) +
                                             " -- lithara:outer-glow blur=12");
  EXPECT_EQ(run.exitCode, 0) << run.err;  // GEGL passes the input through an unknown operation
  const size_t first = run.err.find(why);
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(why, first + 1), std::string::npos) << run.err;
}

}  // namespace
}  // namespace outerglow
