// What a host does with the glow after the effect: the layer over it, and flattening onto a colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "MiniHost.h"
#include "host/HostRecords.h"

namespace glow {

// Puts `layer` over `glow` with its top-left corner at (originX, originY) of the glow, straight
// alpha "over": a = aL + aG (1 - aL), colour = (cL aL + cG aG (1 - aL)) / a. Layer pixels that fall
// outside the glow are dropped; the glow keeps its size. Bands of rows run on the WorkerPool.
// Both images' pixels are in `order`.
void CompositeLayerOverGlow(const minihost::RgbaImage& layer, int32_t originX, int32_t originY,
                            minihost::RgbaImage* glow, minihost::PixelOrder order = minihost::PixelOrder::Rgba);

// The same on rows [firstRow, endRow) of a glow `glowWidth` x `glowHeight` pixels held at `glow`
// (rows packed), on the calling thread: the layer's rows that land there, and no others.
void CompositeLayerOverRows(const minihost::RgbaImage& layer, int32_t originX, int32_t originY, uint8_t* glow,
                            int32_t glowWidth, int32_t glowHeight, int32_t firstRow, int32_t endRow,
                            minihost::PixelOrder order = minihost::PixelOrder::Rgba);

// Flattens `image` onto the opaque colour `background`: colour = c a + b (1 - a), alpha 255.
// Bands of rows run on the WorkerPool.
void FlattenOnto(velmora::Pixel background, minihost::RgbaImage* image,
                 minihost::PixelOrder order = minihost::PixelOrder::Rgba);

// ---- One run of pixels, for tests: both loops give the same bytes for every input ----
enum class CompositeLoop {
  Plain,   // one pixel at a time, integer division
  Vector,  // four pixels at a time with SSE2 where the compiler targets it, else the plain loop
};
// `count` pixels of the layer over as many of the glow, in `order`.
void CompositeRun(CompositeLoop loop, const uint8_t* layer, uint8_t* glow, size_t count,
                  minihost::PixelOrder order = minihost::PixelOrder::Rgba);
// `count` pixels in `order` flattened onto `background`.
void FlattenRun(CompositeLoop loop, velmora::Pixel background, uint8_t* pixels, size_t count,
                minihost::PixelOrder order = minihost::PixelOrder::Rgba);

}  // namespace glow
