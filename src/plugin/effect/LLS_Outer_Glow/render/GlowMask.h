// The glow mask builder: turns the alpha of the render's output buffer into the
// glow's alpha, blurred and amplified by the tent-blur engine, through a packed
// one-byte plane. The only place in the render that takes memory.
#pragma once

#include <cstdint>

#include "host/HostRecords.h"

namespace lls {

// Rewrites the alpha byte of every pixel of `outputBuffer` in place and nothing else; `blur` is
// in output pixels and `intensity` a percentage, both 16.16. Returns 0, or 4 (OutOfMemory) when the
// host gives no handle or no address for one, with the out-of-memory message and the show-error
// flag in `output`, every handle taken disposed and the buffer unchanged. A buffer without pixels
// is left alone and returns 0.
int32_t BuildGlowMask(const velmora::InputRecord& input, velmora::OutputRecord& output, int32_t blur,
                      int32_t intensity, velmora::PixelBuffer& outputBuffer);

}  // namespace lls
