// Which instruction set the engine's inner loops use. Every level computes the same bytes; the plain
// C++ level runs everywhere and stays selectable, so that tests and benchmarks can run each level.
#pragma once

#include <cstdint>

#include "blur/TentBlurPlane.h"

namespace lls {

// The levels are a tree, not a ladder: each has one fallback, taken where it cannot run, and every
// chain ends at the plain C++ level. Another instruction set is one more level whose fallback is
// kScalar, with its own lane and block policies beside the SSE2 and AVX2 files.
enum class VectorLevel : int32_t {
  kScalar = 0,  // plain C++, any processor
  kSse2 = 1,    // x86-64: 128-bit integer vectors, every such processor; falls back to kScalar
  kAvx2 = 2,    // x86-64: 256-bit integer vectors where the processor and the system offer them; falls back to kSse2
};

// The most capable level that this build has code for and this processor runs.
VectorLevel BestVectorLevel();

// `wanted` where it runs here, else the first of its fallbacks that does: a level is never run where
// it cannot be.
VectorLevel AvailableVectorLevel(VectorLevel wanted);

// TentBlurPlane with its inner loops at AvailableVectorLevel(`level`): the same result at every level.
// TentBlurPlane itself runs at BestVectorLevel().
void TentBlurPlaneAtLevel(VectorLevel level, int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate,
                          PlaneRef destination, PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch);

}  // namespace lls
