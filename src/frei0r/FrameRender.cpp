// The frame into the host's layout once, the render reading it there, then the cut, the conversion
// back to RGBA and the composite in one pass over each band of the host's result: each row of the
// frame takes its row of the glow straight from the host's buffer, and the layer goes over it
// there while the row is in the cache, so that the glow is never composited where the frame does
// not show it, nor copied anywhere but into the frame.
#include "FrameRender.h"

#include <algorithm>
#include <cstring>

#include "BlockRecycler.h"
#include "WorkerPool.h"
#include "glow/Canvas.h"
#include "glow/Composite.h"

#ifndef OG_FREI0R_RENDER_ONLY
#define OG_FREI0R_RENDER_ONLY 0
#endif

namespace ogfrei0r {
namespace {

// The benchmark's build of the filter renders every frame but hands the frame on as it came, so
// that a host's frame rate with it is the floor the render alone leaves the filter.
constexpr bool kRenderOnly = OG_FREI0R_RENDER_ONLY != 0;

using minihost::kBytesPerPixel;
using minihost::PixelOrder;

// The module's output, in the host's buffer and order, and where the frame lies in it.
struct GlowView {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  glow::CanvasGeometry canvas;  // the frame's canvas: fromX, fromY its top-left in the glow
};

size_t RowBytes(const Frame& frame) { return kBytesPerPixel * static_cast<size_t>(frame.width); }

// The frame's pixels in the host's order, into memory kept from the last frame of its size.
void LayerFromFrame(const Frame& frame, minihost::RgbaImage* layer) {
  const size_t rowBytes = RowBytes(frame);
  const size_t bytes = rowBytes * static_cast<size_t>(frame.height);
  if (layer->pixels.size() != bytes) layer->pixels = minihost::TakeBytes(bytes);
  layer->width = frame.width;
  layer->height = frame.height;
  uint8_t* to = layer->pixels.data();
  minihost::ForEachRowBand(frame.height, frame.width, [&](int64_t first, int64_t end) {
    const size_t at = rowBytes * static_cast<size_t>(first);
    minihost::CopyPixels(frame.in + at, to + at, static_cast<size_t>(frame.width) * static_cast<size_t>(end - first),
                         PixelOrder::Rgba, PixelOrder::Argb);
  });
}

void FillPad(const uint8_t* pad, uint8_t* to, size_t count) {
  for (size_t x = 0; x < count; ++x) std::memcpy(to + kBytesPerPixel * x, pad, kBytesPerPixel);
}

// Frame rows [first, end): the glow's pixels under them turned to RGBA, padded in `pad` where the
// frame passes the glow, then the layer over them where the glow holds them (the composite drops
// the rest of the layer).
void CutRows(const GlowView& glow, const Frame& frame, const uint8_t* pad, bool composite, int64_t first,
             int64_t end) {
  const glow::CanvasGeometry& canvas = glow.canvas;
  // The frame's columns that the glow covers: [left, right), and where they start in the glow.
  const auto left = static_cast<size_t>(std::clamp<int64_t>(-int64_t{canvas.fromX}, 0, frame.width));
  const auto right = static_cast<size_t>(
      std::clamp<int64_t>(int64_t{glow.width} - canvas.fromX, static_cast<int64_t>(left), frame.width));
  const auto glowLeft = static_cast<size_t>(static_cast<int64_t>(left) + canvas.fromX);
  const auto width = static_cast<size_t>(frame.width);
  const size_t rowBytes = RowBytes(frame);
  const size_t glowRowBytes = kBytesPerPixel * static_cast<size_t>(glow.width);
  for (int64_t y = first; y < end; ++y) {
    uint8_t* to = frame.out + rowBytes * static_cast<size_t>(y);
    const int64_t glowRow = y + canvas.fromY;
    if (glowRow < 0 || glowRow >= glow.height || right == left) {
      FillPad(pad, to, width);
      continue;
    }
    const uint8_t* from = glow.pixels + glowRowBytes * static_cast<size_t>(glowRow) + kBytesPerPixel * glowLeft;
    uint8_t* run = to + kBytesPerPixel * left;
    FillPad(pad, to, left);
    minihost::CopyPixels(from, run, right - left, PixelOrder::Argb, PixelOrder::Rgba);
    FillPad(pad, to + kBytesPerPixel * right, width - right);
    if (composite) {
      const uint8_t* layer = frame.in + rowBytes * static_cast<size_t>(y) + kBytesPerPixel * left;
      glow::CompositeRun(glow::CompositeLoop::Vector, layer, run, right - left);
    }
  }
}

// The frame's rows that a band of the glow's rows [first, end) gives: those whose glow rows lie in
// it, and with the first band those above the glow, with the last those below it.
void CutBand(const GlowView& glow, const Frame& frame, bool composite, int64_t first, int64_t end) {
  const int64_t fromY = glow.canvas.fromY;
  const int64_t top = std::clamp<int64_t>(first == 0 ? 0 : first - fromY, 0, frame.height);
  const int64_t bottom = std::clamp<int64_t>(end == glow.height ? frame.height : end - fromY, top, frame.height);
  // Every pixel of the glow has its colour: the padding takes it with alpha 0. (The host's buffer
  // is only read while the bands run, so its first pixel is the module's on every thread.)
  uint8_t pad[kBytesPerPixel] = {};
  if (glow.width > 0) {
    const minihost::ChannelPlaces places = minihost::PlacesOf(PixelOrder::Argb);
    pad[0] = glow.pixels[places.red];
    pad[1] = glow.pixels[places.green];
    pad[2] = glow.pixels[places.blue];
  }
  CutRows(glow, frame, pad, composite, top, bottom);
}

}  // namespace

int32_t RenderFrame(const minihost::Host& host, const minihost::EffectSettings& settings, bool composite,
                    const Frame& frame, minihost::RgbaImage* hostLayer, std::string* message) {
  LayerFromFrame(frame, hostLayer);
  minihost::RenderOutcome outcome;
  minihost::ResultInPlace result;
  // The outcome has the glow's size and the layer's place in it before the first band.
  result.band = [&](uint8_t* pixels, int32_t width, int32_t firstRow, int32_t endRow) {
    if (kRenderOnly) return;
    const GlowView glow{pixels, width, outcome.glow.height,
                        glow::PlanCanvas(glow::CanvasMode::Layer, frame.width, frame.height, width,
                                         outcome.glow.height, outcome.originX, outcome.originY)};
    CutBand(glow, frame, composite, firstRow, endRow);
  };
  result.whole = [&](uint8_t*, int32_t, int32_t height) {
    if (kRenderOnly) {
      std::memcpy(frame.out, frame.in, RowBytes(frame) * static_cast<size_t>(frame.height));
      return;
    }
    // A glow of no rows gives no band: the whole frame is padding, of no colour.
    if (height == 0) std::memset(frame.out, 0, RowBytes(frame) * static_cast<size_t>(frame.height));
  };
  // The result stays in the host's order: the bands turn what the frame shows of it to RGBA.
  host.RenderInPlace(*hostLayer, settings, {}, result, &outcome, PixelOrder::Argb);
  if (outcome.code != 0) {
    *message = outcome.message;
    return outcome.code;
  }
  return 0;
}

}  // namespace ogfrei0r
