// One frame through the effect as a video filter shows it: the frame is the layer, its glow is
// rendered by the module, and the layer over its glow (or the glow alone) is cut to the frame,
// as the tool's --canvas layer gives it.
#pragma once

#include <cstdint>
#include <string>

#include "MiniHost.h"

namespace ogfrei0r {

struct Frame {
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* in = nullptr;  // width x height RGBA pixels, rows packed
  uint8_t* out = nullptr;       // the same size; may not overlap `in`
};

// Renders `frame` with these settings, the frame's pixels in the host's own order in `hostLayer`
// (its memory kept for the next frame of the same size). `frame.out` is written only once the
// render has succeeded. Returns the module's code (0 on success) and, on failure, its message.
int32_t RenderFrame(const minihost::Host& host, const minihost::EffectSettings& settings, bool composite,
                    const Frame& frame, minihost::RgbaImage* hostLayer, std::string* message);

}  // namespace ogfrei0r
