// Where a run's frames come from: PNG files, a stream of PNGs, or raw frames. The run asks a
// source for one frame after another from any thread; each is decoded into the thread's own
// layer memory, its render's memory reserved through the admission before any pixel is taken.
#pragma once

#include <cstddef>
#include <string>

#include "MiniHost.h"
#include "png/PngIo.h"

namespace outerglow {

// One frame as a source hands it over.
struct SourceFrame {
  size_t index = 0;    // from 0, in the order the frames come
  std::string name;    // for messages: "logo.png", "standard input, image 3"
  PngReadNotes notes;  // what a PNG input keeps for its output, and its depth
};

enum class FrameRead {
  Frame,   // `layer` and `frame` hold the next frame
  End,     // no frame is left
  Failed,  // frame->index and frame->name name the frame, `error` why it could not be read
  FailedAlone,  // as Failed, but a stream goes on with the frames after it
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // The next frame. Thread-safe; frames are handed out in index order.
  virtual FrameRead Next(minihost::RgbaImage* layer, PixelAdmission& admission, SourceFrame* frame,
                         std::string* error) = 0;
  // True when the frames come one after another from one input, so that a frame that fails
  // ends the run's frames (Stop), unless it failed alone; a batch of files goes on past a bad one.
  virtual bool IsStream() const = 0;
  // The order of the layer's pixels, which the frame's result keeps up to the sink.
  virtual minihost::PixelOrder Order() const { return minihost::PixelOrder::Rgba; }
  // No frame is handed out after this.
  virtual void Stop() = 0;
  // How many frames there can be at most: more threads than frames would idle.
  virtual size_t MostFrames() const = 0;
  // True when a layer is read into memory an earlier layer of its size left to be kept
  // (minihost::TakeBytes), so that the run keeps each layer's memory for the next.
  virtual bool ReadsIntoKeptMemory() const { return false; }
  // True when each layer is handed over in the host's own layout (ARGB, rows packed) whatever
  // Order() says, for the host to read in place; Order() is then the results' order alone.
  virtual bool LayerInHostLayout() const { return false; }
};

}  // namespace outerglow
