// The frei0r filter in the real hosts, as their users run it: ffmpeg's frei0r filter, melt and
// GStreamer's frei0r element, on testsrc2 frames with an alpha drawn on them, each output frame
// byte-equal to the tool's raw path at the same settings (--canvas layer); and what each host
// does where the effect module cannot be opened. A host that is not installed is skipped (CI
// installs them all); sanitizer builds skip them all, as a sanitized filter loads only into a
// sanitized host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace ogfrei0r::testing {
namespace {

namespace fs = std::filesystem;

// One setting in each host's words and the tool's options for the same.
struct HostSetting {
  const char* name;
  const char* ffmpegParams;  // filter_params, or empty for the defaults
  const char* gstProperties;
  const char* meltProperties;
  const char* toolOptions;
};

// The reference settings where frei0r expresses them (one Blur not whole, one glow alone).
const HostSetting kSettings[] = {
    {"defaults", "", "", "", "--composite"},
    {"orange", "0.24|0.25|0xff8800|y", "blur=0.24 intensity=0.25 color-r=1 color-g=0.53333336 color-b=0",
     "blur=0.24 intensity=0.25 color=0xff8800ff", "--blur 12 --intensity 150 --color ff8800 --composite"},
    {"widest-strongest", "1|1", "blur=1 intensity=1", "blur=1 intensity=1", "--blur 50 --intensity 600 --composite"},
    {"half-pixel-blur-glow-alone", "0.07|0|0x0080ff|n", "blur=0.07 color-r=0 color-g=0.5 color-b=1 composite=false",
     "blur=0.07 color=0x0080ffff composite=0", "--blur 3.5 --color 0080ff"},
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

class Hosts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OG_HOSTS_LOAD_THE_FILTER) GTEST_SKIP() << "a sanitized filter loads only into a sanitized host";
    if (!Installed("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the frames and is not installed";
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = fs::path(OG_SCRATCH_DIR) / ("hosts-" + test);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  // `command` through the shell in the scratch folder, its standard error kept; the exit status.
  int Run(const std::string& command, std::string* err = nullptr) {
    const int status = std::system(("cd " + Quote(folder_.string()) + " && { " + command + " ; } 2>err.txt").c_str());
    if (err != nullptr) *err = ReadFile(folder_ / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // `count` frames of testsrc2 at WxH as raw RGBA, with an alpha drawn on them: a disc that moves
  // with the frame, a half-transparent band at the left, transparent elsewhere.
  fs::path Frames(int width, int height, int count) {
    const fs::path frames = folder_ / ("frames-" + std::to_string(width) + "x" + std::to_string(height) + ".rgba");
    const std::string draw = "geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(hypot(X-W/4-3*N,Y-H/2),H/4),255,"
                             "if(lt(X,W/12),128,0))'";
    // testsrc2 makes even sides: an odd side is scaled to.
    const std::string size = std::to_string(width + width % 2) + "x" + std::to_string(height + height % 2);
    const std::string scale = "scale=" + std::to_string(width) + ":" + std::to_string(height);
    EXPECT_EQ(Run("ffmpeg -v error -f lavfi -i testsrc2=s=" + size + ":r=25 -frames:v " + std::to_string(count) +
                  " -vf \"" + scale + ",format=rgba," + draw + "\" -f rawvideo -pix_fmt rgba -y " +
                  Quote(frames.string())),
              0);
    return frames;
  }

  // The tool's raw path over those frames at these options, on the layer's canvas.
  std::string ToolFrames(const fs::path& frames, int width, int height, const std::string& options) {
    const fs::path out = folder_ / "tool.rgba";
    EXPECT_EQ(Run(Quote(OG_TOOL_BINARY) + " -q " + options + " --canvas layer --raw " + std::to_string(width) + "x" +
                  std::to_string(height) + " - -o - < " + Quote(frames.string()) + " > " + Quote(out.string())),
              0);
    return ReadFile(out);
  }

  // A copy of the filter in a folder of its own, where no effect module lies beside it.
  fs::path LoneFilterFolder() {
    const fs::path lone = folder_ / "lone" / "a" / "b";
    fs::create_directories(lone);
    fs::copy_file(OG_FREI0R_FILTER, lone / "lithara_outer_glow.so");
    return lone;
  }

  fs::path folder_;
};

// The filter string in quotes, as a shell user writes it.
std::string FfmpegFilter(const HostSetting& setting, const std::string& before = "", const std::string& after = "") {
  std::string filter = "frei0r=filter_name=lithara_outer_glow";
  if (*setting.ffmpegParams != '\0') filter += ":filter_params=" + std::string(setting.ffmpegParams);
  return Quote(before + filter + after);
}

std::string FfmpegRun(const std::string& filterPath, int width, int height, const fs::path& in,
                      const std::string& filter) {
  return "FREI0R_PATH=" + Quote(filterPath) + " ffmpeg -v error -f rawvideo -pix_fmt rgba -s " +
         std::to_string(width) + "x" + std::to_string(height) + " -i " + Quote(in.string()) + " -vf " + filter +
         " -f rawvideo -pix_fmt rgba -y out.rgba";
}

TEST_F(Hosts, FfmpegFramesEqualTheToolsAtEverySetting) {
  // 112 columns: 4 x 112 bytes are a multiple of every alignment ffmpeg gives rows (see below).
  const fs::path frames = Frames(112, 55, 3);
  for (const HostSetting& setting : kSettings) {
    ASSERT_EQ(Run(FfmpegRun(OG_FREI0R_DIR, 112, 55, frames, FfmpegFilter(setting))), 0) << setting.name;
    EXPECT_EQ(ReadFile(folder_ / "out.rgba"), ToolFrames(frames, 112, 55, setting.toolOptions)) << setting.name;
  }
}

TEST_F(Hosts, FfmpegOddSidesPast2048EqualTheToolsThroughThePadding) {
  // ffmpeg 5.1 pads the rows of a 3839 pixel wide frame; the filter refuses it and names the
  // padding that gives the same pixels.
  const fs::path frames = Frames(3839, 2161, 2);
  const HostSetting& orange = kSettings[1];
  std::string err;
  EXPECT_NE(Run(FfmpegRun(OG_FREI0R_DIR, 3839, 2161, frames, FfmpegFilter(orange)), &err), 0);
  EXPECT_NE(err.find("lithara_outer_glow: this ffmpeg pads each row"), std::string::npos) << err;
  EXPECT_NE(err.find("Impossible to load frei0r instance"), std::string::npos) << err;
  ASSERT_EQ(Run(FfmpegRun(OG_FREI0R_DIR, 3839, 2161, frames,
                          FfmpegFilter(orange, "pad=ceil(iw/16)*16:ih:color=black@0,", ",crop=3839:ih:0:0")), &err),
            0)
      << err;
  EXPECT_TRUE(ReadFile(folder_ / "out.rgba") == ToolFrames(frames, 3839, 2161, orange.toolOptions));
}

TEST_F(Hosts, FfmpegStopsCleanlyWhereTheModuleCannotBeOpened) {
  const fs::path frames = Frames(64, 32, 1);
  std::string err;
  EXPECT_EQ(Run(FfmpegRun(LoneFilterFolder().string(), 64, 32, frames, FfmpegFilter(kSettings[0])), &err), 1);
  EXPECT_NE(err.find("lithara_outer_glow: no effect module found beside the frei0r filter"), std::string::npos) << err;
  EXPECT_NE(err.find("Impossible to load frei0r instance"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(folder_ / "out.rgba"), "");
}

std::string GstLaunch(const std::string& filterPath, int width, int height, const fs::path& in,
                      const std::string& properties) {
  return "GST_REGISTRY=registry.bin FREI0R_PATH=" + Quote(filterPath) + " gst-launch-1.0 -q filesrc location=" +
         Quote(in.string()) + " ! rawvideoparse format=rgba framerate=25/1 width=" + std::to_string(width) +
         " height=" + std::to_string(height) + " ! frei0r-filter-lithara-outer-glow " + properties +
         " ! filesink location=out.rgba";
}

TEST_F(Hosts, GstreamerFramesEqualTheToolsAtEverySettingAndSize) {
  if (!Installed("gst-launch-1.0")) GTEST_SKIP() << "GStreamer's tools are not installed";
  const fs::path frames = Frames(97, 55, 3);
  for (const HostSetting& setting : kSettings) {
    std::string err;
    ASSERT_EQ(Run(GstLaunch(OG_FREI0R_DIR, 97, 55, frames, setting.gstProperties), &err), 0) << setting.name << err;
    EXPECT_EQ(ReadFile(folder_ / "out.rgba"), ToolFrames(frames, 97, 55, setting.toolOptions)) << setting.name;
  }
  const fs::path large = Frames(3839, 2161, 2);
  ASSERT_EQ(Run(GstLaunch(OG_FREI0R_DIR, 3839, 2161, large, kSettings[1].gstProperties)), 0);
  EXPECT_TRUE(ReadFile(folder_ / "out.rgba") == ToolFrames(large, 3839, 2161, kSettings[1].toolOptions));
}

TEST_F(Hosts, GstreamerSkipsTheElementWhereTheModuleCannotBeOpened) {
  if (!Installed("gst-inspect-1.0")) GTEST_SKIP() << "GStreamer's tools are not installed";
  std::string err;
  EXPECT_NE(Run("GST_REGISTRY=registry.bin FREI0R_PATH=" + Quote(LoneFilterFolder().string()) +
                    " gst-inspect-1.0 frei0r-filter-lithara-outer-glow",
                &err),
            0);
  EXPECT_NE(err.find("lithara_outer_glow: no effect module found beside the frei0r filter"), std::string::npos) << err;
}

// melt applying the filter to a clip with alpha (PNG in QuickTime, which keeps it) at the clip's
// size (melt crashes on a profile without a description).
std::string MeltRun(const std::string& filterPath, const std::string& properties) {
  return "FREI0R_PATH=" + Quote(filterPath) +
         " timeout 60 melt -silent -profile profile clip.mov -filter frei0r.lithara_outer_glow " + properties +
         " -consumer avformat:out.rgba f=rawvideo vcodec=rawvideo pix_fmt=rgba mlt_image_format=rgba";
}

class Melt : public Hosts {
 protected:
  // melt through the filter at `filterPath` into out.rgba; its exit status. Under a whole test
  // run melt has now and then written no frame at all: it ended at once, or stalled with its main
  // thread alone, sleeping in its wait for a consumer thread that was gone (no thread of the
  // filter's left). Such a run is made again, up to three times in all; any other outcome stands.
  int RunMelt(const std::string& filterPath, const std::string& properties, std::string* err = nullptr) {
    constexpr int kTimedOut = 124;  // timeout(1)'s status
    const fs::path out = folder_ / "out.rgba";
    int status = 0;
    for (int run = 0; run < 3; ++run) {
      fs::remove(out);
      status = Run(MeltRun(filterPath, properties), err);
      const bool wroteNothing = !fs::exists(out) || fs::file_size(out) == 0;
      if (status != kTimedOut && !(status == 0 && wroteNothing)) return status;
      std::cerr << "melt wrote no frame (exit status " << status << "); running it again\n";
    }
    return status;
  }

  void SetUp() override {
    Hosts::SetUp();
    if (IsSkipped()) return;
    if (!Installed("melt")) GTEST_SKIP() << "melt is not installed";
    frames_ = Frames(96, 54, 4);
    ASSERT_EQ(Run("ffmpeg -v error -f rawvideo -pix_fmt rgba -s 96x54 -r 25 -i " + Quote(frames_.string()) +
                  " -c:v png -y clip.mov"),
              0);
    std::ofstream(folder_ / "profile") << "description=frames of the frei0r tests\nframe_rate_num=25\n"
                                          "frame_rate_den=1\nwidth=96\nheight=54\nprogressive=1\n"
                                          "sample_aspect_num=1\nsample_aspect_den=1\ndisplay_aspect_num=16\n"
                                          "display_aspect_den=9\ncolorspace=709\n";
  }
  fs::path frames_;
};

TEST_F(Melt, FramesEqualTheToolsAtEverySetting) {
  for (const HostSetting& setting : kSettings) {
    ASSERT_EQ(RunMelt(OG_FREI0R_DIR, setting.meltProperties), 0) << setting.name;
    EXPECT_EQ(ReadFile(folder_ / "out.rgba"), ToolFrames(frames_, 96, 54, setting.toolOptions)) << setting.name;
  }
}

TEST_F(Melt, PassesFramesThroughAndSaysWhyOnceWhereTheModuleCannotBeOpened) {
  std::string err;
  ASSERT_EQ(RunMelt(LoneFilterFolder().string(), kSettings[1].meltProperties, &err), 0) << err;
  EXPECT_EQ(ReadFile(folder_ / "out.rgba"), ReadFile(frames_));
  const std::string said = "lithara_outer_glow: no effect module found beside the frei0r filter";
  const size_t first = err.find(said);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(said, first + 1), std::string::npos) << "said more than once: " << err;
  EXPECT_NE(err.find("every frame is passed through unchanged"), std::string::npos) << err;
}

}  // namespace
}  // namespace ogfrei0r::testing
