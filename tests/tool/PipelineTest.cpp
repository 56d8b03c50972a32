// The tool in pipelines: streams of PNGs, raw frames, the canvas and what the files say beside
// their pixels; each stream case against the single-image path of the same frames, at one job
// and at many.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "glow/Canvas.h"
#include "MiniHost.h"
#include "png/PngIo.h"
#include "frames/RawFrames.h"
#include "PipelineRun.h"
#include "PixelOrders.h"
#include "TestPng.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;
using testing::DecodeForTest;
using testing::JobCounts;
using testing::MovingLayer;
using testing::PipelineRun;
using testing::ReadBytes;
using testing::RunOuterGlow;
using testing::RunShell;
using testing::ScratchFolder;
using testing::ShellQuote;
using testing::SplitPngStream;
using testing::WriteBytes;


// ulimit -v counts in units of 1024 bytes, so this is about 1.5 GB. The text goes in front of the
// tool's command and limits what the same shell starts after it; where limits are off it is empty
// and the command runs as it is.
std::string AddressSpaceLimit() { return OG_ADDRESS_SPACE_LIMITS ? "ulimit -v 1500000; " : ""; }

// Nothing is put between the parts: a PNG stream is its files back to back, which SplitPngStream
// takes apart again.
std::vector<uint8_t> Concatenate(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A failed encoding marks the test as failed but does not stop it, since EXPECT_TRUE goes on to
// the return.
std::vector<uint8_t> EncodeLayer(const minihost::RgbaImage& layer) {
  std::vector<uint8_t> png;
  std::string error;
  EXPECT_TRUE(EncodePng(layer, PngCompression::Fast, &png, &error)) << error;
  return png;
}

// Frames of moving alpha, each as a PNG, and each frame's result through the single-image path.
class Pipelines : public ::testing::Test {
 protected:
  // Some expectations are written for this number: the file names put one digit after
  // "frame-00000", so it can't pass 9, and the partial raw frame is named as frame 6 in its
  // message.
  static constexpr int kFrames = 6;

  // Renders every frame alone with `options` and leaves the same frames as stream.pngs, so that a
  // stream run with these options can be held against singles_. A test may call it once for each
  // option set: the vectors start empty each time and the files are overwritten. It returns void
  // because ASSERT_EQ needs that to leave the function.
  void MakeFrames(const std::vector<std::string>& options, int32_t width = 41, int32_t height = 23) {
    layers_.clear();
    pngs_.clear();
    singles_.clear();
    for (int i = 0; i < kFrames; ++i) {
      layers_.push_back(MovingLayer(width, height, i));
      pngs_.push_back(EncodeLayer(layers_.back()));
      const fs::path in = folder_ / ("single-" + std::to_string(i) + ".png");
      const fs::path out = folder_ / ("single-" + std::to_string(i) + "-out.png");
      WriteBytes(in, pngs_.back());
      std::vector<std::string> args = options;
      args.insert(args.end(), {"-q", in.string(), "-o", out.string()});
      const PipelineRun run = RunOuterGlow(args, folder_.path());
      ASSERT_EQ(run.exitCode, 0) << run.err;
      singles_.push_back(ReadBytes(out));
    }
    // Written last, from the same bytes the single runs read, so any difference in a result comes
    // from the way the frames were fed in.
    WriteBytes(folder_ / "stream.pngs", Concatenate(pngs_));
  }

  ScratchFolder folder_{"og-pipelines"};
  // The three vectors run in parallel: index i is the same frame as pixels, as the PNG given to
  // the tool and as the tool's result.
  std::vector<minihost::RgbaImage> layers_;
  std::vector<std::vector<uint8_t>> pngs_;
  std::vector<std::vector<uint8_t>> singles_;  // the tool's file for each frame alone
};

// The comparison is of whole files, not of decoded pixels, so the compression and the chunks must
// agree with the single-image path too, at one job as at many. A frame finished out of turn by a
// parallel run would show as a difference in order.
TEST_F(Pipelines, EveryImageOfAStreamIsWrittenInOrderAsItsOwnFileWouldBe) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--blur", "3"}, {"--blur", "2.5", "--composite", "--canvas", "even"},
        {"--blur", "4", "--canvas", "layer", "--background", "102030"}}) {
    MakeFrames(options);
    for (const std::string& jobs : JobCounts()) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"--jobs", jobs, "-", "-o", "-"});
      const PipelineRun run = RunOuterGlow(args, folder_.path(), folder_ / "stream.pngs");
      ASSERT_EQ(run.exitCode, 0) << run.err;
      std::vector<uint8_t> rest;
      EXPECT_EQ(SplitPngStream(run.out, &rest), singles_) << "--jobs " << jobs;
      // Anything on standard output beside whole PNGs, such as a message or half an image, would
      // be left here.
      EXPECT_TRUE(rest.empty());

      const fs::path outDir = folder_ / ("frames-" + std::string(jobs));
      args = options;
      args.insert(args.end(), {"--jobs", jobs, "-", "-d", outDir.string()});
      const PipelineRun files = RunOuterGlow(args, folder_.path(), folder_ / "stream.pngs");
      ASSERT_EQ(files.exitCode, 0) << files.err;
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(outDir)) names.push_back(entry.path().filename().string());
      // directory_iterator gives entries in no set order. The numbers are padded with zeros, so
      // sorting by name is sorting by frame.
      std::sort(names.begin(), names.end());
      ASSERT_EQ(names.size(), size_t{kFrames});
      for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(names[static_cast<size_t>(i)], "frame-00000" + std::to_string(i + 1) + ".png");
        EXPECT_EQ(ReadBytes(outDir / names[static_cast<size_t>(i)]), singles_[static_cast<size_t>(i)]) << i;
      }
      // The next option set uses the same folder name again; files left from this one would be
      // counted among its results.
      fs::remove_all(outDir);
    }
  }
}

// Each case holds what was written before the fault to the single-image results, so a stream that
// fails must neither lose nor alter the images ahead of the bad one.
TEST_F(Pipelines, AStreamStopsAtItsFirstBadImageAndWritesTheOnesBefore) {
  MakeFrames({"--blur", "3"});
  // Half of the file is gone, and with it the IEND chunk, so the stream ends inside this image.
  std::vector<uint8_t> truncated = pngs_[2];
  truncated.resize(truncated.size() / 2);
  // A header that states 30000 x 30000 pixels over a few bytes of image data.
  std::vector<uint8_t> lying = testing::PngSignature();
  // As 8-bit RGBA this size would take 30000 x 30000 x 4 bytes, 3.6 GB. That is more than the
  // address space limit set below, so memory taken on the header's word would not be granted, and
  // the expected message is the one about image data that cannot hold the size.
  testing::AppendChunk(lying, "IHDR", testing::IhdrData(30000, 30000, 8, 6, false));
  testing::AppendChunk(lying, "IDAT", testing::Deflate(std::vector<uint8_t>(1000, 0)));
  testing::AppendChunk(lying, "IEND", {});
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '\n'};
  // `written` is how many leading entries of singles_ must come out, and `message` is a part of
  // what standard error must say. In the second case a good image follows the bad one and
  // `written` is still 2: the stream is not picked up again after the fault.
  const struct {
    const char* name;
    std::vector<uint8_t> stream;
    size_t written;
    const char* message;
  } kCases[] = {
      {"a truncated third image", Concatenate({pngs_[0], pngs_[1], truncated}), 2,
       "standard input, image 3: damaged PNG"},
      {"a third image that lies about its size", Concatenate({pngs_[0], pngs_[1], lying, pngs_[3]}), 2,
       "standard input, image 3: damaged PNG: the image data cannot hold 30000"},
      {"bytes after the second image", Concatenate({pngs_[0], pngs_[1], junk}), 2,
       "standard input: the bytes after image 2 are not a PNG"},
      {"a damaged first image", truncated, 0, "standard input, image 1: damaged PNG"},
  };
  for (const auto& c : kCases) {
    WriteBytes(folder_ / "bad.pngs", c.stream);
    for (const std::string& jobs : JobCounts()) {
      // The command is put together here and not by RunOuterGlow, because the limit has to stand
      // before the tool's name in the same shell.
      const std::string command = AddressSpaceLimit() + ShellQuote(OG_TOOL_BINARY) + " --blur 3 --jobs " + jobs +
                                  " - -o -";
      const PipelineRun run = RunShell(command, folder_.path(), folder_ / "bad.pngs");
      EXPECT_EQ(run.exitCode, 1) << c.name;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
      std::vector<uint8_t> rest;
      const auto images = SplitPngStream(run.out, &rest);
      // With `written` at 0 the range is empty, so a damaged first image must leave no image on
      // standard output at all.
      EXPECT_EQ(images, std::vector<std::vector<uint8_t>>(singles_.begin(), singles_.begin() + static_cast<ptrdiff_t>(c.written))) << c.name;
      EXPECT_TRUE(rest.empty()) << c.name;

      // Under -d the same frames land as numbered files, and nothing else: no temporary is left.
      const fs::path outDir = folder_ / "bad-frames";
      const PipelineRun files = RunOuterGlow({"--blur", "3", "--jobs", jobs, "-", "-d", outDir.string()},
                                             folder_.path(), folder_ / "bad.pngs");
      EXPECT_EQ(files.exitCode, 1) << c.name;
      size_t entries = 0;
      for (const auto& entry : fs::directory_iterator(outDir)) {
        ++entries;
        // rfind with position 0 looks at the start of the name only, which makes this a test for
        // the prefix.
        EXPECT_EQ(entry.path().filename().string().rfind("frame-", 0), 0u) << entry.path();
      }
      // The folder is read whole, so the count together with the prefix check above rules out
      // leftovers under other names.
      EXPECT_EQ(entries, c.written) << c.name;
      fs::remove_all(outDir);
    }
  }
}

// The run fails, yet the file must stay the first frame's result byte for byte: the second image
// may not replace it or be added to it.
TEST_F(Pipelines, OneOutputFileKeepsTheFirstImageAndRefusesTheSecond) {
  MakeFrames({"--blur", "3"});
  const fs::path out = folder_ / "one.png";
  const PipelineRun run = RunOuterGlow({"--blur", "3", "-", "-o", out.string()}, folder_.path(),
                                       folder_ / "stream.pngs");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("one.png: holds the first image"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("use -o - to write them back to back or -d OUTDIR"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(out), singles_[0]);
}

// A render scale that no host would render an image's size at fails that image alone, from its
// header: at 1/2000 an 8 x 8 layer's output is 18000 wide at full resolution, a 16 x 16 one's
// 34000, past the host's 30000. The images around it are written in a batch and in a stream,
// from a file or a pipe, and the refused one's name is all that is missing.
TEST_F(Pipelines, ARenderScaleNoHostWouldUseFailsItsImageAndTheOthersGoOn) {
  const std::vector<std::string> options = {"--blur", "3", "--render-scale", "1/2000"};
  std::vector<std::vector<uint8_t>> pngs;
  std::vector<std::vector<uint8_t>> singles;  // the small images' results alone
  for (int i = 0; i < 3; ++i) {
    // The middle image is the one to be refused, so there is a good one before it and one after
    // it.
    const int32_t side = i == 1 ? 16 : 8;
    pngs.push_back(EncodeLayer(MovingLayer(side, side, i)));
    const fs::path in = folder_ / ("scaled-" + std::to_string(i) + ".png");
    WriteBytes(in, pngs.back());
    // No single result is made for the refused image, so singles[0] belongs to image 0 and
    // singles[1] to image 2. The checks below rely on that shift.
    if (i == 1) continue;
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-q", in.string(), "-o", (folder_ / "single.png").string()});
    const PipelineRun run = RunOuterGlow(args, folder_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    singles.push_back(ReadBytes(folder_ / "single.png"));
  }
  // The text leaves out the image's name, because a batch puts the file name before it and a
  // stream puts "standard input, image 2".
  const std::string refusal = "--render-scale 1/2000 is refused for a 16 x 16 layer: its output's width and height "
                              "at full resolution would pass 30000 pixels";
  WriteBytes(folder_ / "scaled.pngs", Concatenate(pngs));
  // It ends in "--jobs " so that the loop can add the count directly.
  const std::string tool = ShellQuote(OG_TOOL_BINARY) + " --blur 3 --render-scale 1/2000 --jobs ";
  const std::string pipe = "cat " + ShellQuote((folder_ / "scaled.pngs").string()) + " | ";
  for (const std::string& jobs : JobCounts()) {
    const fs::path batchDir = folder_ / "scaled-batch";
    std::vector<std::string> args = options;
    // Named inputs keep their own file names under -d, unlike the images of a stream, which are
    // numbered.
    args.insert(args.end(), {"--jobs", jobs, (folder_ / "scaled-0.png").string(), (folder_ / "scaled-1.png").string(),
                             (folder_ / "scaled-2.png").string(), "-d", batchDir.string()});
    const PipelineRun batch = RunOuterGlow(args, folder_.path());
    // One refused image is enough for exit status 1, although the other two are written.
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_NE(batch.err.find("scaled-1.png: " + refusal), std::string::npos) << batch.err;
    EXPECT_EQ(ReadBytes(batchDir / "scaled-0.png"), singles[0]);
    EXPECT_FALSE(fs::exists(batchDir / "scaled-1.png"));
    EXPECT_EQ(ReadBytes(batchDir / "scaled-2.png"), singles[1]);
    fs::remove_all(batchDir);
    for (const bool piped : {false, true}) {
      const std::string from = piped ? "a pipe" : "a file";
      // For the pipe the empty path makes RunShell give /dev/null to the pipeline. Only cat
      // inherits it, and cat reads the file it is given; the tool's input is the pipe.
      const fs::path stdinFile = piped ? fs::path() : folder_ / "scaled.pngs";
      const PipelineRun run = RunShell((piped ? pipe : "") + tool + jobs + " - -o -", folder_.path(), stdinFile);
      EXPECT_EQ(run.exitCode, 1) << from;
      EXPECT_NE(run.err.find("standard input, image 2: " + refusal), std::string::npos) << from << ": " << run.err;
      std::vector<uint8_t> rest;
      // Here the stream goes on after image 2, unlike after a damaged image: its bytes are whole,
      // so the start of image 3 is known.
      EXPECT_EQ(SplitPngStream(run.out, &rest), singles) << from << ", --jobs " << jobs;
      EXPECT_TRUE(rest.empty());
      const fs::path outDir = folder_ / "scaled-frames";
      const PipelineRun files =
          RunShell((piped ? pipe : "") + tool + jobs + " - -d " + ShellQuote(outDir.string()), folder_.path(),
                   stdinFile);
      EXPECT_EQ(files.exitCode, 1) << from;
      EXPECT_EQ(ReadBytes(outDir / "frame-000001.png"), singles[0]) << from;
      // The numbers follow the place in the stream and not the count of files written, so the
      // refused image leaves a gap: frame-000003 comes after frame-000001.
      EXPECT_FALSE(fs::exists(outDir / "frame-000002.png")) << from;
      EXPECT_EQ(ReadBytes(outDir / "frame-000003.png"), singles[1]) << from;
      // Removed before the next run, whose checks could otherwise be met by files of this one.
      fs::remove_all(outDir);
    }
  }
}

// A stream that never ends holds no more than a few frames at once: a long one runs within an
// address space that a tenth of its frames would not fit in if they were kept.
TEST_F(Pipelines, AnEndlessStreamRunsWithinBoundedMemory) {
  if (!OG_ADDRESS_SPACE_LIMITS) GTEST_SKIP() << "sanitizers map too much address space for ulimit -v";
  const std::vector<uint8_t> frame = EncodeLayer(MovingLayer(1000, 800, 1));
  // Twenty copies in one file, sent ten times by the loop below, make the 200 frames without a
  // file of that length on disk.
  WriteBytes(folder_ / "twenty.pngs", Concatenate(std::vector<std::vector<uint8_t>>(20, frame)));
  // 200 frames of 1000 x 800: 3.2 MB of layer and twice 3.3 MB of result each, 2 GB in all.
  const std::string twenty = ShellQuote((folder_ / "twenty.pngs").string());
  // The inner parentheses hold the limit to the tool and wc, apart from the loop that feeds them.
  // wc -c turns the output into a single number, so the results are neither stored on disk nor
  // read into the test.
  const std::string command = "for i in 1 2 3 4 5 6 7 8 9 10; do cat " + twenty + "; done | (" +
                              AddressSpaceLimit() + ShellQuote(OG_TOOL_BINARY) +
                              " --blur 2 --progress - -o - | wc -c)";
  const PipelineRun run = RunShell(command, folder_.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // stoull skips blanks that some versions of wc print before the number and stops at the line
  // break. The bound asks for more than 1000 bytes a frame over 200 frames, far below a whole
  // result, so it doesn't depend on how well the frames compress.
  EXPECT_GT(std::stoull(std::string(run.out.begin(), run.out.end())), 200u * 1000u);
  // --progress in a log: plain lines, no carriage return, the count and the rate. Lines come at
  // most once a second, so a fast machine may print only the first ("1 image, …").
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  // A search and not a full match, since standard error may hold several progress lines. The
  // optional s takes both "1 image" and "12 images".
  EXPECT_TRUE(std::regex_search(run.err, std::regex("[0-9]+ images?, [0-9.]+ frames/s"))) << run.err;
}

// Raw frames as ffmpeg's rawvideo writes them: one frame's bytes after another, in `order`.
std::vector<uint8_t> RawFramesOf(const std::vector<minihost::RgbaImage>& layers, const char* order) {
  // Nothing marks where a frame starts or ends, so the reader has to be told the size and the
  // order. `order` is one of the names --pixel-format takes, and the layers' own pixels are RGBA.
  std::vector<uint8_t> raw;
  for (const auto& layer : layers) {
    const std::vector<uint8_t> bytes = RgbaAs(order, layer.pixels);
    raw.insert(raw.end(), bytes.begin(), bytes.end());
  }
  return raw;
}

TEST_F(Pipelines, RawFramesInAndOutHoldThePixelsOfThePngPath) {
  // Every canvas, and a background, whose steps run in each raw order; with the effect's canvas
  // they run in the host's own buffer, band by band.
  const std::vector<std::vector<std::string>> optionSets = {
      {"--blur", "3.5", "--composite", "--canvas", "effect"},
      {"--blur", "6", "--composite", "--background", "#102030"},
      {"--blur", "3.5", "--composite", "--canvas", "layer"},
      {"--blur", "3.5", "--composite", "--canvas", "even"},
      {"--blur", "2", "--canvas", "even", "--background", "#3366cc"},
  };
  // The reference for each set is the PNG path's own result, decoded, so the raw path is held to
  // the same pixels and not to fixed numbers.
  for (const std::vector<std::string>& options : optionSets) {
    std::string settings;
    // Only for the failure message, to tell which set went wrong.
    for (const std::string& option : options) settings += option + " ";
    MakeFrames(options);
    std::vector<uint8_t> expected;
    for (const auto& single : singles_) {
      // The frames' pixels are joined in RGBA in stream order, the way raw output lies, so one
      // comparison covers every frame and its place.
      const minihost::RgbaImage image = DecodeForTest(single);
      expected.insert(expected.end(), image.pixels.begin(), image.pixels.end());
    }
    for (const char* formatName : {"rgba", "bgra", "argb"}) {
      WriteBytes(folder_ / "frames.raw", RawFramesOf(layers_, formatName));
      for (const std::string& jobs : JobCounts()) {
        std::vector<std::string> args = options;
        // 41x23 has to be the default size of MakeFrames: raw input carries no header that could
        // correct it.
        args.insert(args.end(), {"--raw", "41x23", "--pixel-format", formatName, "--jobs", jobs, "-", "-o", "-"});
        const PipelineRun run = RunOuterGlow(args, folder_.path(), folder_ / "frames.raw");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The output comes in the order the input had and is turned back to RGBA here, so one
        // `expected` serves all three formats. Comparing inside EXPECT_TRUE keeps the bytes out of
        // the failure message.
        EXPECT_TRUE(RgbaFrom(formatName, run.out) == expected) << settings << formatName << " --jobs " << jobs;
      }
    }
  }
}

TEST_F(Pipelines, APartialLastRawFrameWritesTheCompleteOnesAndCountsItsBytes) {
  MakeFrames({"--blur", "3"});
  std::vector<uint8_t> raw = RawFramesOf(layers_, "rgba");
  // A frame takes 41 x 23 x 4 = 3772 bytes. With 1000 cut off the end, five frames are whole and
  // 2772 bytes of the sixth are left, which is the number the message must give.
  raw.resize(raw.size() - 1000);
  WriteBytes(folder_ / "short.raw", raw);
  const PipelineRun run = RunOuterGlow({"--blur", "3", "--raw", "41x23", "-", "-o", "-"}, folder_.path(),
                                       folder_ / "short.raw");
  EXPECT_EQ(run.exitCode, 1);
  const size_t frameBytes = 41 * 23 * 4;
  EXPECT_NE(run.err.find("standard input, frame 6: ends " + std::to_string(frameBytes - 1000) +
                         " bytes into frame 6, which needs " + std::to_string(frameBytes) + " bytes"),
            std::string::npos)
      << run.err;
  size_t outputBytes = 0;
  // Sums the sizes of the first five results and not of the layers, as an output frame has the
  // size of its canvas. The sixth frame must add nothing, not even a part.
  for (int i = 0; i < kFrames - 1; ++i) outputBytes += DecodeForTest(singles_[static_cast<size_t>(i)]).pixels.size();
  EXPECT_EQ(run.out.size(), outputBytes);
}

// The layer's place in the result: --print-geometry without rendering, the oFFs chunk and -v,
// all from the same canvas, for every canvas and render scales that make the sides odd.
TEST_F(Pipelines, TheCanvasAndEveryWordOfWhereTheLayerLiesAgree) {
  // One even side and one odd one, so that the even canvas is tried on both kinds.
  const minihost::RgbaImage layer = MovingLayer(40, 17, 2);
  WriteBytes(folder_ / "layer.png", EncodeLayer(layer));
  const fs::path out = folder_ / "out.png";
  // Rendered without --canvas as the reference: the pixels of all three canvases below are looked
  // up in this image.
  const PipelineRun effect = RunOuterGlow({"-q", "--blur", "4", (folder_ / "layer.png").string(), "-o",
                                           (folder_ / "effect.png").string()},
                                          folder_.path());
  ASSERT_EQ(effect.exitCode, 0) << effect.err;
  const minihost::RgbaImage glow = DecodeForTest(ReadBytes(folder_ / "effect.png"));
  for (const char* canvas : {"effect", "layer", "even"}) {
    // Given a size in place of a file, so the answer is worked out with no layer to read. The real
    // run below must then agree with it.
    const PipelineRun geometry =
        RunOuterGlow({"--blur", "4", "--canvas", canvas, "--print-geometry", "40x17"}, folder_.path());
    ASSERT_EQ(geometry.exitCode, 0) << geometry.err;
    const std::string text(geometry.out.begin(), geometry.out.end());
    int width = 0, height = 0, x = 0, y = 0;
    // A text such as 48x25+4+4 fills all four numbers; a return below 4 means that the form was
    // not met.
    ASSERT_EQ(std::sscanf(text.c_str(), "%dx%d+%d+%d", &width, &height, &x, &y), 4) << text;

    const PipelineRun run = RunOuterGlow({"-v", "--blur", "4", "--canvas", canvas,
                                          (folder_ / "layer.png").string(), "-o", out.string()},
                                         folder_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("layer 40x17, result " + std::to_string(width) + "x" + std::to_string(height) +
                           ", layer at +" + std::to_string(x) + "+" + std::to_string(y)),
              std::string::npos)
        << run.err;
    const std::vector<uint8_t> png = ReadBytes(out);
    int32_t offsetX = 1, offsetY = 1;
    ASSERT_TRUE(testing::ReadOffset(png, &offsetX, &offsetY)) << canvas;
    // The signs turn because the two say opposite things: x is where the layer lies in the result,
    // the chunk is where the result lies from the layer. A layer at +4 gives an offset of -4.
    EXPECT_EQ(offsetX, -x);
    EXPECT_EQ(offsetY, -y);
    const minihost::RgbaImage image = DecodeForTest(png);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    // Each pixel is the effect's output where it covers the canvas, else transparent glow colour.
    const int32_t fromX = std::string(canvas) == "layer" ? 4 : 0;
    // The layer's canvas starts at the layer's own corner, 4 pixels into the effect's output on
    // both axes at this blur. The other two start at the effect's corner, so what the even canvas
    // adds can only lie at the right and the bottom.
    const int32_t fromY = fromX;
    for (int32_t py = 0; py < height; ++py) {
      for (int32_t px = 0; px < width; ++px) {
        const int32_t gx = px + fromX, gy = py + fromY;
        const uint8_t* got = &image.pixels[4 * (static_cast<size_t>(py) * static_cast<size_t>(width) +
                                                static_cast<size_t>(px))];
        if (gx < glow.width && gy < glow.height) {
          const uint8_t* want = &glow.pixels[4 * (static_cast<size_t>(gy) * static_cast<size_t>(glow.width) +
                                                  static_cast<size_t>(gx))];
          // ASSERT stops at the first wrong pixel; with EXPECT a shifted image would report nearly
          // every one.
          ASSERT_TRUE(std::equal(got, got + 4, want)) << canvas << " at " << px << "," << py;
        } else {
          ASSERT_EQ(got[3], 0) << canvas << " at " << px << "," << py;
          // The colour of the padding is taken from the effect's first pixel, and only its three
          // colour bytes are compared, as the alpha was checked to be 0 just before.
          ASSERT_TRUE(std::equal(got, got + 3, glow.pixels.data())) << canvas << " at " << px << "," << py;
        }
      }
    }
    if (std::string(canvas) == "even") {
      EXPECT_EQ(width % 2, 0);
      EXPECT_EQ(height % 2, 0);
    }
  }
}

// A PNG with every kept chunk, at 16 bits a sample, written through libpng.
std::vector<uint8_t> PngWithColourChunks() {
  testing::RawPng raw;
  raw.width = 5;
  raw.height = 3;
  raw.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  raw.bitDepth = 16;
  // Eight bytes a pixel: four samples of two bytes each.
  raw.samples.assign(5 * 3 * 8, 0x80);
  std::vector<uint8_t> png = testing::EncodeRaw(raw);
  // The chunks go right after IHDR (8 + 25 bytes): all of them may stand before the image data.
  std::vector<uint8_t> chunks;
  testing::AppendChunk(chunks, "gAMA", {0, 0, 0xB1, 0x8F});  // 45455: 1 / 2.2
  testing::AppendChunk(chunks, "cHRM", {0, 0, 0x7A, 0x26, 0, 0, 0x80, 0x84, 0, 0, 0xFA, 0, 0, 0, 0x80, 0xE8,
                                        0, 0, 0x75, 0x30, 0, 0, 0xEA, 0x60, 0, 0, 0x3A, 0x98, 0, 0, 0x17, 0x70});
  testing::AppendChunk(chunks, "pHYs", {0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1});  // 11811 per metre: 300 dpi
  // 33 is the 8 bytes of the signature, then IHDR with its 13 bytes of data and 12 of length, type
  // and CRC. IHDR has to be the first chunk, so this is the earliest place for others.
  png.insert(png.begin() + 33, chunks.begin(), chunks.end());
  return png;
}

TEST_F(Pipelines, ColourAndDensityChunksAreKeptAndSixteenBitsAreNoted) {
  WriteBytes(folder_ / "deep.png", PngWithColourChunks());
  PngReadNotes in;
  DecodeForTest(ReadBytes(folder_ / "deep.png"), &in);
  // Makes sure that the input itself is read with all three chunks. Without this the comparisons
  // below would also hold if they were missing on both sides.
  ASSERT_TRUE(in.chunks.gamma && in.chunks.chromaticity && in.chunks.density);
  const fs::path out = folder_ / "deep-out.png";
  const PipelineRun run = RunOuterGlow({(folder_ / "deep.png").string(), "-o", out.string()}, folder_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("deep.png: 16-bit samples were rounded to 8 bits"), std::string::npos) << run.err;
  PngReadNotes kept;
  DecodeForTest(ReadBytes(out), &kept);
  EXPECT_EQ(kept.chunks.gamma, in.chunks.gamma);
  EXPECT_EQ(kept.chunks.chromaticity, in.chunks.chromaticity);
  ASSERT_TRUE(kept.chunks.density);
  // Checked against the numbers written into the chunk, so a change made alike on both reads would
  // still show. Unit 1 is the metre.
  EXPECT_EQ(kept.chunks.density->x, 11811u);
  EXPECT_EQ(kept.chunks.density->y, 11811u);
  EXPECT_EQ(kept.chunks.density->unit, 1);
  // The result has 8-bit samples, so reading it back must not raise the note again.
  EXPECT_FALSE(kept.sixteenBit);
  // The same input once more: -q must silence the note about rounding, which is not an error, so
  // the exit status stays 0.
  const PipelineRun quiet = RunOuterGlow({"-q", (folder_ / "deep.png").string(), "-o", out.string()}, folder_.path());
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace outerglow
