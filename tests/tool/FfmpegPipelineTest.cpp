// outer-glow between two ffmpeg processes, as a video pipeline runs it: frames of testsrc2 with an
// alpha drawn on them, through image2pipe and through rawvideo and back into ffmpeg; every frame
// arrives, and each holds the pixels that the single-image path gives for that frame. A build
// without ffmpeg skips these; CI installs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "MiniHost.h"
#include "PipelineRun.h"
#include "TestPng.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;
using testing::DecodeForTest;
using testing::JobCounts;
using testing::PipelineRun;
using testing::ReadBytes;
using testing::RunShell;
using testing::ScratchFolder;
using testing::ShellQuote;
using testing::SplitPngStream;
using testing::WriteBytes;


// Builds one short clip with alpha and checks that streaming it through the tool gives the same
// result as rendering its frames one at a time. The fixture's setup makes the PNG stream and
// splits it into frames, and a helper renders those singly into one long RGBA buffer. Two tests
// compare that buffer byte for byte with what the last ffmpeg of a pipeline writes. The third
// checks only the size and frame count of an encoded video. GoogleTest builds a new fixture for
// each test, so no clip or folder is shared between them.
constexpr int kFrames = 15;  // half a second at 30 frames a second
// The ffmpeg and tool commands spell this size out as 96x54, and the frame count follows from r=30
// and d=0.5, so a change here needs the same change in those strings.
constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 54;

class FfmpegPipeline : public ::testing::Test {
 protected:
  // A skip or a failed ASSERT in here keeps the test body from running, so the bodies can rely on
  // having exactly kFrames frames.
  void SetUp() override {
    // The alpha covers three cases: 255 in a disc of radius 14, 128 in the leftmost 8 columns
    // outside it, and 0 elsewhere. The disc's centre moves from X = 24 at frame 0 to X = 66 at
    // frame 14, so it stays inside the 96 columns and every frame differs.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // testsrc2's colours with a disc of alpha that moves with the frame number N.
    const PipelineRun frames = RunShell(
        "ffmpeg -v error -f lavfi -i testsrc2=s=96x54:r=30:d=0.5 -vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':"
        "b='b(X,Y)':a='if(lt(hypot(X-24-3*N,Y-27),14),255,if(lt(X,8),128,0))'\" -f image2pipe -c:v png -",
        folder_.path());
    ASSERT_EQ(frames.exitCode, 0) << frames.err;
    stream_ = frames.out;
    std::vector<uint8_t> rest;
    pngs_ = SplitPngStream(stream_, &rest);
    ASSERT_EQ(pngs_.size(), size_t{kFrames});
    // The pipelines read these same bytes, so both paths start from identical frames.
    WriteBytes(folder_ / "frames.pngs", stream_);
  }

  // What the tool's single-image path gives for each frame, as raw RGBA frames back to back.
  std::vector<uint8_t> SingleImagePixels(const std::string& options, int32_t* width, int32_t* height) {
    std::vector<uint8_t> all;
    for (size_t i = 0; i < pngs_.size(); ++i) {
      const fs::path in = folder_ / ("frame-" + std::to_string(i) + ".png");
      const fs::path out = folder_ / ("glow-" + std::to_string(i) + ".png");
      WriteBytes(in, pngs_[i]);
      const PipelineRun run = RunShell(ShellQuote(OG_TOOL_BINARY) + " -q " + options + " " +
                                           ShellQuote(in.string()) + " -o " + ShellQuote(out.string()),
                                       folder_.path());
      // A non-void function cannot use ASSERT, so a failed run is recorded and the loop goes on.
      EXPECT_EQ(run.exitCode, 0) << run.err;
      const minihost::RgbaImage image = DecodeForTest(ReadBytes(out));
      *width = image.width;
      *height = image.height;
      // Appending in index order with no padding gives the layout of ffmpeg's rawvideo rgba
      // output, so a lost or reordered frame breaks the comparison.
      all.insert(all.end(), image.pixels.begin(), image.pixels.end());
    }
    return all;
  }

  ScratchFolder folder_{"og-ffmpeg"};
  std::vector<uint8_t> stream_;
  std::vector<std::vector<uint8_t>> pngs_;
};

TEST_F(FfmpegPipeline, PngStreamsInAndOutOfImage2pipeKeepEveryFrame) {
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> expected = SingleImagePixels("--blur 4 --composite", &width, &height);
  // The expected pixels are computed once, because the job count must change neither the frames
  // nor their order.
  for (const std::string& jobs : JobCounts()) {
    const std::string command = "ffmpeg -v error -f image2pipe -c:v png -i " +
                                ShellQuote((folder_ / "frames.pngs").string()) + " -f image2pipe -c:v png - | " +
                                ShellQuote(OG_TOOL_BINARY) + " -q --blur 4 --composite --jobs " + jobs +
                                " - -o - | ffmpeg -v error -f image2pipe -c:v png -i - -f rawvideo -pix_fmt rgba -";
    const PipelineRun run = RunShell(command, folder_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.size(), size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(height) * kFrames);
    EXPECT_TRUE(run.out == expected) << "--jobs " << jobs;
  }
}

TEST_F(FfmpegPipeline, RawvideoInAndOutKeepsEveryFrame) {
  int32_t width = 0, height = 0;
  // The layer canvas keeps the output at 96x54. Raw video has no header, so the last ffmpeg cuts
  // frames purely by its -s 96x54, which is 20736 bytes each.
  const std::vector<uint8_t> expected = SingleImagePixels("--blur 4 --canvas layer", &width, &height);
  ASSERT_EQ(width, kWidth);
  // The last ffmpeg converts each format back to rgba, so one expected buffer serves all three.
  for (const char* format : {"rgba", "bgra", "argb"}) {
    const std::string command =
        "ffmpeg -v error -f image2pipe -c:v png -i " + ShellQuote((folder_ / "frames.pngs").string()) +
        " -f rawvideo -pix_fmt " + format + " - | " + ShellQuote(OG_TOOL_BINARY) +
        " -q --blur 4 --canvas layer --raw 96x54 --pixel-format " + format +
        " - -o - | ffmpeg -v error -f rawvideo -pix_fmt " + format +
        " -s 96x54 -i - -f rawvideo -pix_fmt rgba -";
    const PipelineRun run = RunShell(command, folder_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.size(), size_t{4} * kWidth * kHeight * kFrames);
    EXPECT_TRUE(run.out == expected) << format;
  }
}

TEST_F(FfmpegPipeline, AnEvenCanvasEncodesWithLibx264InYuv420p) {
  // Chroma in yuv420p is halved both ways, so libx264 needs an even width and height.
  const PipelineRun geometry = RunShell(ShellQuote(OG_TOOL_BINARY) + " --blur 4 --print-geometry 96x54 --canvas even",
                                        folder_.path());
  ASSERT_EQ(geometry.exitCode, 0) << geometry.err;
  const std::string text(geometry.out.begin(), geometry.out.end());
  // Keeps what precedes the offsets, here 106x64, which the encoder's -s then reuses.
  const std::string size = text.substr(0, text.find('+'));
  EXPECT_EQ(size, "106x64");
  const fs::path video = folder_ / "glow.mp4";
  const std::string command =
      "ffmpeg -v error -f image2pipe -c:v png -i " + ShellQuote((folder_ / "frames.pngs").string()) +
      " -f rawvideo -pix_fmt rgba - | " + ShellQuote(OG_TOOL_BINARY) +
      " -q --blur 4 --composite --background 101820 --canvas even --raw 96x54 - -o - | ffmpeg -v error -f rawvideo "
      "-pix_fmt rgba -s " + size + " -r 30 -i - -c:v libx264 -pix_fmt yuv420p -y " + ShellQuote(video.string()) +
      " && ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height "
      "-of csv=p=0 " + ShellQuote(video.string());
  const PipelineRun run = RunShell(command, folder_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // ffprobe prints width and height before the frame count, whatever order the command asks for
  // them in.
  EXPECT_EQ(std::string(run.out.begin(), run.out.end()), "106,64," + std::to_string(kFrames) + "\n");
}

}  // namespace
}  // namespace outerglow
