// One worker's loop over the frames, and the steps of one frame between its source and its sink.
#include "run/FrameRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "BlockRecycler.h"
#include "memory/BudgetAdmission.h"
#include "glow/Finish.h"
#include "WorkerPool.h"

namespace outerglow {
namespace {

using Clock = std::chrono::steady_clock;

struct RunState {
  std::atomic<bool> failed{false};
  std::atomic<bool> sixteenBitNoted{false};  // a stream says it once
  std::atomic<bool> opaqueNoted{false};      // and that a layer has no transparent pixel
};

// True when every pixel of `layer` is opaque: its glow then shows only outside its edges, as
// the blurred alpha inside stays opaque. Stops at the first pixel that is not.
bool NoPixelIsTransparent(const minihost::RgbaImage& layer, minihost::PixelOrder order) {
  constexpr size_t kBytesPerPixel = 4;
  constexpr uint8_t kOpaque = 255;
  const size_t alpha = order == minihost::PixelOrder::Argb ? 0 : 3;
  if (layer.pixels.empty()) return false;
  for (size_t at = alpha; at < layer.pixels.size(); at += kBytesPerPixel) {
    if (layer.pixels[at] != kOpaque) return false;
  }
  return true;
}

// A frame's buffers after its read, each freed as soon as no later stage reads it, all within
// the frame's admission (declared before them, so that its reservation outlives them). What is
// left at the end goes to be kept for the next frame of its size, where the budget has room.
struct FrameMemory {
  minihost::RgbaImage layer;
  minihost::RenderOutcome outcome;
  minihost::RgbaImage canvas;  // when the canvas is built apart from the output
  std::vector<uint8_t> png;

  FrameMemory() = default;
  FrameMemory(const FrameMemory&) = delete;
  FrameMemory& operator=(const FrameMemory&) = delete;
  ~FrameMemory() {
    minihost::KeepBytes(std::move(layer.pixels));
    minihost::KeepBytes(std::move(outcome.glow.pixels));
    minihost::KeepBytes(std::move(canvas.pixels));
  }
};

void FreePixels(minihost::RgbaImage* image) { std::vector<uint8_t>().swap(image->pixels); }

// What the render of `layer` reports, while it runs, where the progress shows its stages.
minihost::ProgressFn RenderProgress(const FrameRunContext& context, const minihost::RgbaImage& layer) {
  if (!context.progress.ShowsStagesOf(int64_t{layer.width} * layer.height)) return {};
  // The blur reports nothing until it is done: show that the render has begun.
  context.progress.Stage("rendering", 0, 1);
  return [&context](int32_t done, int32_t total) {
    if (total > 0) context.progress.Stage("rendering", static_cast<uint64_t>(done), static_cast<uint64_t>(total));
  };
}

// Why the effect failed to render.
std::string RenderError(const minihost::RenderOutcome& outcome) {
  std::string error = "the effect failed to render (error " + std::to_string(outcome.code) + ")";
  if (!outcome.message.empty()) error += ": " + outcome.message;
  return error;
}

// The host's render of the frame's layer, then what the host shows of it: the layer over its
// glow, the canvas, the background. False with the reason when the effect failed.
bool RenderFrame(const FrameRunContext& context, FrameMemory& memory, glow::Finished* finished, std::string* error) {
  minihost::RgbaImage& layer = memory.layer;
  // Raw ARGB frames stay in the host's own order from the source to the sink.
  const minihost::PixelOrder order = context.source.Order();
  minihost::RenderOutcome& outcome = memory.outcome;
  context.host.Render(layer, context.settings, RenderProgress(context, layer), &outcome, order);
  if (outcome.code != 0) {
    *error = RenderError(outcome);
    return false;
  }
  *finished = glow::FinishGlow(context.options.settings, &layer, &outcome, &memory.canvas, order,
                               context.source.ReadsIntoKeptMemory() ? glow::LayerMemory::Kept
                                                                    : glow::LayerMemory::Freed);
  return true;
}

// Where the source hands the layer over in the host's own layout (it does so only where the sink
// writes pixels as they are and nothing is built apart from the output), the host reads the layer
// where it is and the frame's result is the host's own output buffer: each band of its rows is
// finished in the host's order (the layer over it, the background) and converted to the frames'
// order while it is in the cache, and the whole buffer is then written as it is. No copy of the
// layer or of the result is made. False with its message given.
bool RenderAndWriteInPlace(const FrameRunContext& context, const SourceFrame& frame, FrameMemory& memory,
                           bool showsStages, glow::Finished* finished) {
  const minihost::RgbaImage& layer = memory.layer;
  const glow::Settings& settings = context.options.settings;
  minihost::RenderOutcome& outcome = memory.outcome;
  bool written = false;
  std::string writeError;
  minihost::ResultInPlace result;
  result.band = [&](uint8_t* pixels, int32_t width, int32_t firstRow, int32_t endRow) {
    glow::FinishGlowRows(settings, layer, outcome.originX, outcome.originY, pixels, width, outcome.glow.height,
                         firstRow, endRow, minihost::PixelOrder::Argb);
  };
  result.whole = [&](uint8_t* pixels, int32_t width, int32_t height) {
    if (showsStages) context.progress.Stage("writing", 0, 1);
    const size_t bytes = minihost::kBytesPerPixel * static_cast<size_t>(width) * static_cast<size_t>(height);
    written = context.sink.WritePixels(frame.index, pixels, bytes, &writeError);
  };
  context.host.RenderInPlace(layer, context.settings, RenderProgress(context, layer), result, &outcome,
                             context.source.Order());
  if (outcome.code != 0) {
    context.progress.Message(frame.name + ": " + RenderError(outcome));
    return false;
  }
  if (!written) {
    context.progress.Message(context.sink.Name(frame.index) + ": " + writeError);
    return false;
  }
  finished->canvas = glow::PlanCanvas(settings.canvas, layer.width, layer.height, outcome.glow.width,
                                      outcome.glow.height, outcome.originX, outcome.originY);
  return true;
}

std::string VerboseLine(const FrameRunContext& context, const SourceFrame& frame, int32_t layerWidth,
                        int32_t layerHeight, const glow::Finished& finished, Clock::duration took) {
  char milliseconds[32];
  std::snprintf(milliseconds, sizeof milliseconds, "%.1f ms", std::chrono::duration<double, std::milli>(took).count());
  const std::string geometry = glow::GeometryText(finished.canvas);
  const size_t place = geometry.find_first_of("+-");
  return frame.name + " -> " + context.sink.Name(frame.index) + ": layer " + std::to_string(layerWidth) + "x" +
         std::to_string(layerHeight) + ", result " + geometry.substr(0, place) + ", layer at " +
         geometry.substr(place) + ", " + milliseconds;
}

// Renders and writes a frame that has been read; reports its own failure.
bool FinishFrame(const FrameRunContext& context, RunState& state, const SourceFrame& frame, FrameMemory& memory,
                 Clock::time_point started) {
  // The layer is freed once composited: its size is kept for the messages.
  const int32_t layerWidth = memory.layer.width;
  const int32_t layerHeight = memory.layer.height;
  if (frame.notes.sixteenBit && !context.options.quiet &&
      !(context.source.IsStream() && state.sixteenBitNoted.exchange(true))) {
    context.progress.Message(frame.name + ": 16-bit samples were rounded to 8 bits");
  }
  // A stream stops looking once it has said so.
  const bool once = context.source.IsStream();
  if (!context.options.quiet && !(once && state.opaqueNoted.load()) &&
      NoPixelIsTransparent(memory.layer, context.source.Order()) && !(once && state.opaqueNoted.exchange(true))) {
    context.progress.Message(frame.name + ": no pixel is transparent, so the glow shows only outside the layer");
  }
  glow::Finished finished;
  const bool showsStages = context.progress.ShowsStagesOf(int64_t{layerWidth} * layerHeight);
  if (context.source.LayerInHostLayout()) {
    if (!RenderAndWriteInPlace(context, frame, memory, showsStages, &finished)) return false;
  } else {
    std::string error;
    if (!RenderFrame(context, memory, &finished, &error)) {
      context.progress.Message(frame.name + ": " + error);
      return false;
    }
    if (showsStages) context.progress.Stage("writing", 0, 1);
    const FrameResult result{*finished.image, frame.notes.chunks, {finished.canvas.layerX, finished.canvas.layerY},
                             &context.budget.images};
    if (!context.sink.Write(frame.index, result, &memory.png, &error)) {
      context.progress.Message(context.sink.Name(frame.index) + ": " + error);
      return false;
    }
  }
  if (showsStages) context.progress.Stage("writing", 1, 1);
  if (context.options.verbose) {
    context.progress.Message(VerboseLine(context, frame, layerWidth, layerHeight, finished, Clock::now() - started));
  }
  return true;
}

void Failed(const FrameRunContext& context, RunState& state, size_t index, bool alone = false) {
  state.failed = true;
  if (alone) {
    context.sink.Pass(index);
    return;
  }
  if (!context.source.IsStream()) return;
  context.source.Stop();
  context.sink.StopFrom(index);
}

// One thread's frames, one after another, until the source has none left.
void RunWorker(const FrameRunContext& context, RunState& state) {
  // Where the frames leave threads idle, the render's memory is made on them while the
  // layer decodes; a batch that keeps every thread busy would only move that work around.
  const bool preparesRender = !context.source.LayerInHostLayout() &&
                              context.source.MostFrames() < minihost::WorkerPool::Shared().threads();
  for (;;) {
    SourceFrame frame;
    bool failed = true;
    try {
      // Declared before the frame's buffers, so that its reservation outlives them.
      BudgetAdmission admission(context.budget, context.host, context.settings, context.options.settings.canvas,
                                context.progress, &frame.notes, preparesRender);
      FrameMemory memory;
      const Clock::time_point started = Clock::now();
      std::string error;
      if (!admission.BeginReading(&error)) {
        context.progress.Message(context.source.IsStream() ? context.sink.Name(0) + ": " + error : error);
        Failed(context, state, 0);
        return;
      }
      const FrameRead read = context.source.Next(&memory.layer, admission, &frame, &error);
      if (read == FrameRead::End) return;
      if (read == FrameRead::Failed || read == FrameRead::FailedAlone) {
        FreePixels(&memory.layer);
        context.progress.Message(frame.name + ": " + error);
        Failed(context, state, frame.index, read == FrameRead::FailedAlone);
      } else if (!FinishFrame(context, state, frame, memory, started)) {
        Failed(context, state, frame.index);
      } else {
        failed = false;
      }
    } catch (const std::bad_alloc&) {
      context.progress.Message(frame.name + ": not enough memory to render it");
      Failed(context, state, frame.index);
    } catch (const std::exception& fault) {
      context.progress.Message(frame.name + ": " + fault.what());
      Failed(context, state, frame.index);
    }
    context.progress.ImageFinished(failed);
  }
}

}  // namespace

bool RunFrames(const FrameRunContext& context) {
  RunState state;
  minihost::WorkerPool& pool = minihost::WorkerPool::Shared();
  // One worker per thread, or per frame when there are fewer; the pool lends idle threads to the
  // rows of the frames still running.
  const size_t workers = std::min<size_t>(pool.threads(), context.source.MostFrames());
  pool.ForEach(workers, [&](size_t) { RunWorker(context, state); });
  return !state.failed;
}

}  // namespace outerglow
