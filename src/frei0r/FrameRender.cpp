// The render, then the cut and the composite in one pass over the frame's rows: each row of the
// frame takes its row of the glow, and the layer goes over it there, so that the glow is never
// composited where the frame does not show it.
#include "FrameRender.h"

#include <algorithm>
#include <cstring>

#include "WorkerPool.h"
#include "glow/Canvas.h"
#include "glow/Composite.h"

namespace ogfrei0r {
namespace {

using minihost::kBytesPerPixel;

// The module's output and where the frame lies in it.
struct GlowView {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  glow::CanvasGeometry canvas;  // the frame's canvas: fromX, fromY its top-left in the glow
  uint8_t pad[kBytesPerPixel];  // the glow's colour, transparent, where the frame passes the glow
};

void FillPad(const uint8_t* pad, uint8_t* to, size_t count) {
  for (size_t x = 0; x < count; ++x) std::memcpy(to + kBytesPerPixel * x, pad, kBytesPerPixel);
}

// Rows [first, end) of the frame: the glow's pixels under it, padded where it passes the glow,
// then the layer over them where the glow holds them (the composite drops the rest of the layer).
void CutRows(const GlowView& glow, const Frame& frame, bool composite, int64_t first, int64_t end) {
  const glow::CanvasGeometry& canvas = glow.canvas;
  // The frame's columns that the glow covers: [left, right), and where they start in the glow.
  const auto left = static_cast<size_t>(std::clamp<int64_t>(-int64_t{canvas.fromX}, 0, frame.width));
  const auto right = static_cast<size_t>(
      std::clamp<int64_t>(int64_t{glow.width} - canvas.fromX, static_cast<int64_t>(left), frame.width));
  const auto glowLeft = static_cast<size_t>(static_cast<int64_t>(left) + canvas.fromX);
  const auto width = static_cast<size_t>(frame.width);
  const size_t rowBytes = kBytesPerPixel * width;
  const size_t glowRowBytes = kBytesPerPixel * static_cast<size_t>(glow.width);
  for (int64_t y = first; y < end; ++y) {
    uint8_t* to = frame.out + rowBytes * static_cast<size_t>(y);
    const int64_t glowRow = y + canvas.fromY;
    if (glowRow < 0 || glowRow >= glow.height || right == left) {
      FillPad(glow.pad, to, width);
      continue;
    }
    const uint8_t* from = glow.pixels + glowRowBytes * static_cast<size_t>(glowRow) + kBytesPerPixel * glowLeft;
    FillPad(glow.pad, to, left);
    std::memcpy(to + kBytesPerPixel * left, from, kBytesPerPixel * (right - left));
    FillPad(glow.pad, to + kBytesPerPixel * right, width - right);
    if (composite) {
      const uint8_t* layer = frame.in + rowBytes * static_cast<size_t>(y) + kBytesPerPixel * left;
      glow::CompositeRun(glow::CompositeLoop::Vector, layer, to + kBytesPerPixel * left, right - left);
    }
  }
}

}  // namespace

int32_t RenderFrame(const minihost::Host& host, const minihost::EffectSettings& settings, bool composite,
                    const Frame& frame, minihost::RecycledBlock* glowMemory, std::string* message) {
  const minihost::RgbaView layer{frame.in, frame.width, frame.height,
                                 static_cast<ptrdiff_t>(kBytesPerPixel) * frame.width};
  minihost::RenderOutcome outcome;
  host.Render(
      layer, settings, {},
      [glowMemory](int32_t width, int32_t height) {
        const size_t bytes = kBytesPerPixel * static_cast<size_t>(width) * static_cast<size_t>(height);
        if (glowMemory->size() != bytes) *glowMemory = minihost::RecycledBlock(bytes);
        return glowMemory->data();
      },
      &outcome);
  if (outcome.code != 0) {
    *message = outcome.message;
    return outcome.code;
  }
  GlowView glow{glowMemory->data(), outcome.glow.width, outcome.glow.height,
                glow::PlanCanvas(glow::CanvasMode::Layer, frame.width, frame.height, outcome.glow.width,
                                 outcome.glow.height, outcome.originX, outcome.originY),
                {}};
  // Every pixel of the glow has its colour: the padding takes it with alpha 0.
  if (outcome.glow.width > 0 && outcome.glow.height > 0) std::memcpy(glow.pad, glow.pixels, kBytesPerPixel - 1);
  minihost::ForEachRowBand(frame.height, frame.width,
                           [&](int64_t first, int64_t end) { CutRows(glow, frame, composite, first, end); });
  return 0;
}

}  // namespace ogfrei0r
