// The alpha of a row of 4-byte pixels whose first byte is alpha (as in the render's ARGB buffers),
// copied into a packed row of 8-bit samples and back: the glow mask's way into the engine and out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lls {

// samples[x] = pixels[4x] for x < count.
using GatherAlphaRowFunction = void(const uint8_t* pixels, uint8_t* samples, size_t count);

// pixels[4x] = samples[x] for x < count; the other three bytes of each pixel keep their values, and
// nothing beyond the count pixels is written.
using ScatterAlphaRowFunction = void(const uint8_t* samples, uint8_t* pixels, size_t count);

// The plain C++ copies, which run on any processor.
GatherAlphaRowFunction GatherAlphaRowScalar;
ScatterAlphaRowFunction ScatterAlphaRowScalar;

// The vector levels' copies (AlphaRowLanes.h, handed out by VectorLevel.h) give the same results.

}  // namespace lls
