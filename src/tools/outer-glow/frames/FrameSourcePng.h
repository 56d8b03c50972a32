// PNG inputs as frames: a batch of files, each one image, read at once on as many threads as
// there are jobs; or a stream (standard input, a pipe, a FIFO) of PNGs back to back, read one
// after another.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frames/FrameSource.h"

namespace outerglow {

class PngFilesSource final : public FrameSource {
 public:
  explicit PngFilesSource(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  FrameRead Next(minihost::RgbaImage* layer, PixelAdmission& admission, SourceFrame* frame,
                 std::string* error) override;
  bool IsStream() const override { return false; }
  void Stop() override { next_ = paths_.size(); }
  size_t MostFrames() const override { return paths_.size(); }

 private:
  const std::vector<std::string> paths_;
  std::atomic<size_t> next_{0};
};

class PngStreamSource final : public FrameSource {
 public:
  // Reads `path`, or standard input for "-".
  explicit PngStreamSource(std::string path) : path_(std::move(path)) {}
  ~PngStreamSource() override;

  FrameRead Next(minihost::RgbaImage* layer, PixelAdmission& admission, SourceFrame* frame,
                 std::string* error) override;
  bool IsStream() const override { return true; }
  void Stop() override;
  size_t MostFrames() const override { return SIZE_MAX; }

  // True for inputs that are read as a stream: standard input, and FIFOs, sockets and devices.
  static bool IsStreamInput(const std::string& path);
  // True when the file at `path` holds another PNG signature straight after its first image's
  // IEND chunk: several PNGs back to back, read as the stream they are. Found by walking the
  // chunks' headers, never their data.
  static bool HoldsSeveralImages(const std::string& path);
  // "standard input, image 3" (counted from 1), or the path's printable name.
  std::string FrameName(size_t index) const;

 private:
  const std::string path_;
  std::mutex mutex_;  // one image is read at a time: the stream's bytes come in order
  std::FILE* file_ = nullptr;
  bool opened_ = false;
  bool seekable_ = false;  // a file given as standard input
  bool ended_ = false;
  size_t next_ = 0;
};

}  // namespace outerglow
