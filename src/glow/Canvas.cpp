// The result's canvas: planned from sizes alone, then cut or padded row by row.
#include "glow/Canvas.h"

#include <algorithm>
#include <cstring>

#include "BlockRecycler.h"

namespace glow {

// Works out the result's rectangle, then fills it from the effect's output. PlanCanvas does
// arithmetic on sizes only, so a geometry can be had before there are pixels; ApplyCanvas carries
// such a plan out, and CanvasIsTheOutput tells it when there is nothing to do. The plan holds two
// offsets, the layer in the result and the result in the output, and in every mode their sum is
// the layer's origin in the output.
CanvasGeometry PlanCanvas(CanvasMode mode, int32_t layerWidth, int32_t layerHeight, int32_t outputWidth,
                          int32_t outputHeight, int32_t originX, int32_t originY) {
  CanvasGeometry canvas{outputWidth, outputHeight, originX, originY, 0, 0};
  if (mode == CanvasMode::Layer) {
    // With the origin at 20, a layer 100 wide takes output columns 20 to 119.
    canvas = CanvasGeometry{layerWidth, layerHeight, 0, 0, originX, originY};
  } else if (mode == CanvasMode::Even) {
    // One more column or row at the right or bottom: the layer keeps its place.
    canvas.width += outputWidth & 1;
    canvas.height += outputHeight & 1;
  }
  return canvas;
}

bool CanvasIsTheOutput(const CanvasGeometry& canvas, int32_t outputWidth, int32_t outputHeight) {
  // Equal sizes are not enough: a canvas of the same size may start elsewhere in the output.
  return canvas.width == outputWidth && canvas.height == outputHeight && canvas.fromX == 0 && canvas.fromY == 0;
}

minihost::RgbaImage* ApplyCanvas(const CanvasGeometry& canvas, velmora::Pixel pad, minihost::RgbaImage* image,
                                 minihost::RgbaImage* spare, minihost::PixelOrder order) {
  // Leaves before `spare` is touched, so it keeps its earlier size and pixels.
  if (CanvasIsTheOutput(canvas, image->width, image->height)) return image;
  using minihost::kBytesPerPixel;
  const minihost::ChannelPlaces places = minihost::PlacesOf(order);
  uint8_t padPixel[kBytesPerPixel] = {};  // its alpha 0
  padPixel[places.red] = pad.red;
  padPixel[places.green] = pad.green;
  padPixel[places.blue] = pad.blue;
  spare->width = canvas.width;
  spare->height = canvas.height;
  // Every byte is written below: memory kept from an earlier canvas of this size serves as it is.
  const size_t bytes = kBytesPerPixel * static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height);
  // The byte count decides, not the shape: a 4 x 2 canvas after a 2 x 4 one reuses the memory.
  if (spare->pixels.size() != bytes) {
    minihost::KeepBytes(std::move(spare->pixels));
    spare->pixels = minihost::TakeBytes(bytes);
  }
  // The columns of the canvas that the output covers: [left, right) in canvas coordinates.
  const int64_t left = std::clamp<int64_t>(-int64_t{canvas.fromX}, 0, canvas.width);
  // An output 100 wide with fromX -10 on a canvas 120 wide covers columns 10 to 109. The lower
  // bound `left` keeps the span from going negative when the two don't meet.
  const int64_t right = std::clamp<int64_t>(int64_t{image->width} - canvas.fromX, left, canvas.width);
  for (int32_t y = 0; y < canvas.height; ++y) {
    uint8_t* to = spare->pixels.data() + kBytesPerPixel * static_cast<size_t>(y) * static_cast<size_t>(canvas.width);
    const int64_t fromRow = int64_t{y} + canvas.fromY;
    const bool covered = fromRow >= 0 && fromRow < image->height && right > left;
    // An uncovered row puts both ends at the canvas's width: the first loop pads all of it and the
    // last does nothing.
    const int64_t copyFrom = covered ? left : canvas.width;
    const int64_t copyTo = covered ? right : canvas.width;
    for (int64_t x = 0; x < copyFrom; ++x) {
      std::memcpy(to + kBytesPerPixel * static_cast<size_t>(x), padPixel, kBytesPerPixel);
    }
    if (covered) {
      const uint8_t* from = image->pixels.data() +
                            kBytesPerPixel * (static_cast<size_t>(fromRow) * static_cast<size_t>(image->width) +
                                              static_cast<size_t>(left + canvas.fromX));
      std::memcpy(to + kBytesPerPixel * static_cast<size_t>(left), from, kBytesPerPixel * static_cast<size_t>(right - left));
    }
    for (int64_t x = copyTo; x < canvas.width; ++x) {
      std::memcpy(to + kBytesPerPixel * static_cast<size_t>(x), padPixel, kBytesPerPixel);
    }
  }
  return spare;
}

std::string GeometryText(const CanvasGeometry& canvas) {
  // std::to_string writes the minus itself, and zero gets a plus: "120x80+0-5".
  const auto signedText = [](int32_t value) { return (value < 0 ? "" : "+") + std::to_string(value); };
  return std::to_string(canvas.width) + "x" + std::to_string(canvas.height) + signedText(canvas.layerX) +
         signedText(canvas.layerY);
}

}  // namespace glow
