// Where a run's results go: PNG files (one per input, or numbered in -d), PNGs back to back on
// standard output, or raw frames. The run hands a sink each finished frame from the thread that
// rendered it; a sink that writes one stream writes the frames in index order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MiniHost.h"
#include "png/PngIo.h"

namespace outerglow {

class MemoryBudget;

// One finished frame: its pixels (the sink's to change, or free once it no longer reads them:
// they are not used after), what its input keeps, and where the layer lies in it.
struct FrameResult {
  minihost::RgbaImage& image;
  const KeptPngChunks& chunks;
  std::array<int32_t, 2> layerPlace;  // the layer's top-left in `image`
  MemoryBudget* encoderBudget = nullptr;  // room an encoder's idle helper threads may take
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // The name that frame `index` is written under, for messages.
  virtual std::string Name(size_t index) const = 0;
  // Writes frame `index`; `scratch` is the thread's memory for encoded bytes. Thread-safe; a
  // stream sink waits here until every frame before this one is written or stopped.
  virtual bool Write(size_t index, const FrameResult& result, std::vector<uint8_t>* scratch,
                     std::string* error) = 0;
  // True when the sink writes a frame's pixels as they are (WritePixels), so that the run may hand
  // over the render's own output buffer in place of a result of its own.
  virtual bool WritesPixelsAsTheyAre() const { return false; }
  // Writes frame `index`, `count` bytes of pixels, as Write would write them; only where
  // WritesPixelsAsTheyAre.
  virtual bool WritePixels(size_t index, const uint8_t* pixels, size_t count, std::string* error) {
    (void)index;
    (void)pixels;
    (void)count;
    *error = "this output does not take pixels as they are";
    return false;
  }
  // Frame `index` failed: in a stream neither it nor any frame after it is written.
  virtual void StopFrom(size_t index) = 0;
  // Frame `index` failed alone: it is not written, and the frames after it are.
  virtual void Pass(size_t index) = 0;
};

}  // namespace outerglow
