// Raw video frames in and out, as ffmpeg's -f rawvideo reads and writes them: W x H pixels of 8-bit
// straight alpha back to back, each frame exactly 4 x W x H bytes, in RGBA, BGRA or the host's own
// ARGB order. No PNG work: a frame is one read into the layer and its result one write; ARGB frames
// go through the host in its own order, unconverted.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "frames/FrameOrder.h"
#include "frames/FrameSink.h"
#include "frames/FrameSource.h"
#include "options/Options.h"

namespace outerglow {

// Frames of `size` from `path`, or standard input for "-"; with `hostLayout`, each layer is read
// into the host's own ARGB order whatever the frames' format (LayerInHostLayout).
class RawFrameSource final : public FrameSource {
 public:
  RawFrameSource(std::string path, RawSize size, PixelFormat format, bool hostLayout = false);
  ~RawFrameSource() override;

  FrameRead Next(minihost::RgbaImage* layer, PixelAdmission& admission, SourceFrame* frame,
                 std::string* error) override;
  bool IsStream() const override { return true; }
  minihost::PixelOrder Order() const override;
  void Stop() override;
  size_t MostFrames() const override { return SIZE_MAX; }
  bool ReadsIntoKeptMemory() const override { return true; }
  bool LayerInHostLayout() const override { return hostLayout_; }

 private:
  std::string InputName() const;

  const std::string path_;
  const RawSize size_;
  const PixelFormat format_;
  const bool hostLayout_;
  std::mutex mutex_;  // one frame is read at a time, in order
  std::FILE* file_ = nullptr;
  bool opened_ = false;
  bool ended_ = false;
  size_t next_ = 0;
};

// Result frames on standard output, in input order. Their pixels arrive in the stream's format
// already (the RawFrameSource's pixel order carries through the run), so they are written as they come.
class RawFrameSink final : public FrameSink {
 public:
  RawFrameSink();

  std::string Name(size_t index) const override;
  bool Write(size_t index, const FrameResult& result, std::vector<uint8_t>* scratch, std::string* error) override;
  bool WritesPixelsAsTheyAre() const override { return true; }
  bool WritePixels(size_t index, const uint8_t* pixels, size_t count, std::string* error) override;
  void StopFrom(size_t index) override { order_.StopFrom(index); }
  void Pass(size_t index) override { order_.Pass(index); }

 private:
  FrameOrder order_;
};

}  // namespace outerglow
