// PNG results as files or as a stream: one file per input of a batch, numbered files in -d for
// the images of a stream, one file for -o FILE, or the PNGs back to back on standard output.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "frames/FrameOrder.h"
#include "frames/FrameSink.h"

namespace outerglow {

class OutputClaims;

// Each frame written whole to its own file, through WriteFileAtomically.
class PngFilesSink final : public FrameSink {
 public:
  // Frame i to paths[i] (a batch, or the one image of -o FILE, where a second is an error).
  PngFilesSink(std::vector<std::string> paths, PngCompression compression);
  // Frame i to folder/<stem>-<i + 1, six digits or more>.png (a stream under -d), each placed
  // once the frames before it are, so that a stream that stops leaves no file past its end. Each
  // name claims the file it reaches as it is placed: a frame whose name reaches the file of an
  // earlier one (a link between two numbered names) is an error that ends the stream there.
  PngFilesSink(const std::string& folder, const std::string& stem, PngCompression compression);
  ~PngFilesSink() override;

  std::string Name(size_t index) const override;
  bool Write(size_t index, const FrameResult& result, std::vector<uint8_t>* scratch, std::string* error) override;
  void StopFrom(size_t index) override { order_.StopFrom(index); }
  void Pass(size_t index) override { order_.Pass(index); }

 private:
  std::string Path(size_t index) const;
  // Claims numbered frame `index`'s file; false with the reason when an earlier frame holds it.
  bool ClaimNumbered(size_t index, const std::string& path, std::string* error);

  const std::vector<std::string> paths_;
  const std::string folder_;
  const std::string stem_;
  const PngCompression compression_;
  FrameOrder order_;                         // numbered files only
  std::unique_ptr<OutputClaims> claims_;     // numbered files only, taken in their turn
  std::atomic<bool> refusedAnother_{false};  // -o FILE: an image past the first was refused
};

// Every frame's PNG on standard output, in input order, each flushed as it is written so that
// a reader such as ffmpeg's image2pipe gets it at once.
class PngStreamSink final : public FrameSink {
 public:
  explicit PngStreamSink(PngCompression compression);

  std::string Name(size_t index) const override;
  bool Write(size_t index, const FrameResult& result, std::vector<uint8_t>* scratch, std::string* error) override;
  void StopFrom(size_t index) override { order_.StopFrom(index); }
  void Pass(size_t index) override { order_.Pass(index); }

 private:
  const PngCompression compression_;
  FrameOrder order_;
};

// The PNG extras of a result: its input's kept chunks, and its position relative to the layer.
PngWriteExtras ResultExtras(const FrameResult& result);

// The result encoded as PNG with its extras, its pixels freed after.
bool EncodeAndFree(const FrameResult& result, PngCompression compression, std::vector<uint8_t>* png,
                   std::string* error);

// The numbered name of a stream's frame `index` (from 0): "<stem>-000001.png" for the first.
std::string NumberedFrameName(const std::string& stem, size_t index);

}  // namespace outerglow
