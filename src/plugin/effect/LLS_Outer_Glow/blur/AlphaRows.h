// The alpha of a row of 4-byte pixels whose first byte is alpha (as in the render's ARGB buffers),
// copied into a packed row of 8-bit samples and back: the glow mask's way into the engine and out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blur/VectorLevel.h"

namespace lls {

// samples[x] = pixels[4x] for x < count.
void GatherAlphaRow(const uint8_t* pixels, uint8_t* samples, size_t count);

// pixels[4x] = samples[x] for x < count; the other three bytes of each pixel keep their values, and
// nothing beyond the count pixels is written.
void ScatterAlphaRow(const uint8_t* samples, uint8_t* pixels, size_t count);

// The plain C++ copies, which run on any processor.
decltype(GatherAlphaRow) GatherAlphaRowScalar;
decltype(ScatterAlphaRow) ScatterAlphaRowScalar;

// The vector siblings, with the same signatures and results. They exist only where the build targets
// x86-64, and the AVX2 pair runs only where the processor has AVX2.
decltype(GatherAlphaRow) GatherAlphaRowSse2;
decltype(ScatterAlphaRow) ScatterAlphaRowSse2;
decltype(GatherAlphaRow) GatherAlphaRowAvx2;
decltype(ScatterAlphaRow) ScatterAlphaRowAvx2;

// Both copies at one level, lowered to what the build and processor offer. GatherAlphaRow and
// ScatterAlphaRow use the pair of BestVectorLevel(); a caller copying many rows takes the pair once.
struct AlphaRowCopies {
  decltype(GatherAlphaRow)* gather;
  decltype(ScatterAlphaRow)* scatter;
};
AlphaRowCopies AlphaRowCopiesAtLevel(VectorLevel level);

}  // namespace lls
