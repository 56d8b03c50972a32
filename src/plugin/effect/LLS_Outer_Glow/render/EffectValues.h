// The effect's parameters decoded from the host's ParamRecords once, at the
// boundary, and already clamped into their declared ranges: all that frame
// setup and render read of the parameter array.
#pragma once

#include <cstdint>

#include "host/HostRecords.h"

namespace lls {

// What frame setup reads: the layer and Blur alone, so that it never touches the colour's or
// Intensity's record.
struct FrameValues {
  const velmora::PixelBuffer* layer;  // the input layer, inline in parameter 0
  int32_t blur;                       // 16.16 full-resolution pixels, 0 to 50.0
};

// What render reads: all four parameters.
struct EffectValues {
  const velmora::PixelBuffer* layer;  // the input layer, inline in parameter 0
  velmora::Pixel colour;              // glow colour; its alpha byte is never used
  int32_t blur;                       // 16.16 full-resolution pixels, 0 to 50.0
  int32_t intensity;                  // 16.16 percent, 0 to 600.0
};

}  // namespace lls
