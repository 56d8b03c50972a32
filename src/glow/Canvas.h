// The size of the result and where the layer lies in it: the effect's own output (as the module
// asks for it), the layer's canvas (the glow cropped back to the layer, as video filters keep a
// frame's size), or the effect's output padded to even sides for encoders that halve chroma.
#pragma once

#include <cstdint>
#include <string>

#include "MiniHost.h"
#include "host/HostRecords.h"

namespace glow {

// What the result's size is: the effect's output, the layer's canvas, or the output padded to even sides.
enum class CanvasMode { Effect, Layer, Even };

struct CanvasGeometry {
  int32_t width = 0;   // the result's size
  int32_t height = 0;
  int32_t layerX = 0;  // the layer's top-left in the result
  int32_t layerY = 0;
  int32_t fromX = 0;   // the result's top-left in the effect's output
  int32_t fromY = 0;
};

// The canvas for a layer of this size, whose effect output is outputWidth x outputHeight with the
// layer's top-left at (originX, originY) of it.
CanvasGeometry PlanCanvas(CanvasMode mode, int32_t layerWidth, int32_t layerHeight, int32_t outputWidth,
                          int32_t outputHeight, int32_t originX, int32_t originY);

// Whether the canvas is the effect's output itself, as ApplyCanvas leaves it.
bool CanvasIsTheOutput(const CanvasGeometry& canvas, int32_t outputWidth, int32_t outputHeight);

// `image` (the effect's output) cut or padded to the canvas; pixels of the canvas outside the
// output are `pad` with alpha 0, the glow's colour made transparent. Returns `image` itself when
// the canvas is the output, else `spare` holding the canvas. Both images' pixels are in `order`.
minihost::RgbaImage* ApplyCanvas(const CanvasGeometry& canvas, velmora::Pixel pad, minihost::RgbaImage* image,
                                 minihost::RgbaImage* spare,
                                 minihost::PixelOrder order = minihost::PixelOrder::Rgba);

// "OUTWxOUTH+X+Y", X and Y the layer's top-left in the result, as --print-geometry prints it.
std::string GeometryText(const CanvasGeometry& canvas);

}  // namespace glow
