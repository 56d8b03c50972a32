// One Render call set up as a host sets it up: a painted layer in its records, the three
// parameters, the layer's origin in the output and a guarded output buffer. The suites that
// render through the records describe their scene once and vary a field or two per case.
#pragma once

#include <cstdint>
#include <vector>

#include "rigs/RenderRig.h"

namespace render_test {

// What a scene is made of. Row lengths of 0 are packed; a negative one stores the rows bottom-up.
struct SceneShape {
  int32_t layerWidth;
  int32_t layerHeight;
  uint32_t layerSeed;  // PatternByte's seed for the layer's pixels
  int32_t layerRowBytes;
  int32_t outWidth;
  int32_t outHeight;
  int32_t outRowBytes;
  uint8_t outByte;  // what the output buffer holds before the render
  velmora::Pixel colour;
  int32_t blur;       // 16.16 pixels, raw
  int32_t intensity;  // 16.16 percent, raw
  int32_t originX;
  int32_t originY;

  // The same scene with rows of these lengths.
  SceneShape WithRows(int32_t layerRows, int32_t outRows) const {
    SceneShape shape = *this;
    shape.layerRowBytes = layerRows;
    shape.outRowBytes = outRows;
    return shape;
  }
  // The same scene into an output of this size, its rows keeping their padding past the pixels.
  SceneShape WithOutput(int32_t width, int32_t height) const {
    SceneShape shape = *this;
    const int32_t padding = outRowBytes == 0 ? 0 : outRowBytes - 4 * outWidth;
    shape.outWidth = width;
    shape.outHeight = height;
    shape.outRowBytes = outRowBytes == 0 ? 0 : 4 * width + padding;
    return shape;
  }
};

struct Scene {
  Scene(const minihost::Host& host, const SceneShape& shape)
      : call(host), out(shape.outWidth, shape.outHeight, shape.outRowBytes, shape.outByte) {
    PaintLayer(call, shape.layerWidth, shape.layerHeight, shape.layerSeed, shape.layerRowBytes);
    call.param("Color").u.colour.colour = shape.colour;
    call.param("Blur").u.slider.value = shape.blur;
    call.param("Intensity").u.slider.value = shape.intensity;
    call.input.outputOriginX = shape.originX;
    call.input.outputOriginY = shape.originY;
  }
  int32_t Render() { return call.Call(kRender, &out.buffer()); }
  int32_t width() const { return out.buffer().width; }
  int32_t height() const { return out.buffer().height; }
  // The output as the host's fill and copy leave it, before the module's own work.
  std::vector<Argb> Placed() { return PlacedLayer(call, width(), height()); }
  // The glow alpha the reference makes of it with the call's values.
  std::vector<uint8_t> GlowAlpha() { return ReferenceGlowAlpha(call, width(), height()); }

  minihost::CallRecords call;
  minihost::GuardedBuffer out;
};

}  // namespace render_test
