// Which instruction set the engine's inner loops use. Every level computes the same bytes; the plain
// C++ level runs everywhere and stays selectable, so that tests and benchmarks can run each level.
#pragma once

#include <cstdint>

#include "blur/TentBlurPlane.h"

namespace lls {

// In increasing order: each level needs the one below it.
enum class VectorLevel : int32_t {
  kScalar = 0,  // plain C++, any processor
  kSse2 = 1,    // 128-bit integer vectors, every x86-64 processor
  kAvx2 = 2,    // 256-bit integer vectors, chosen at run time where the processor and the system offer them
};

// The highest level that this build has code for and this processor runs.
VectorLevel BestVectorLevel();

// `wanted`, lowered to BestVectorLevel() where it is beyond it: a level is never run where it cannot be.
VectorLevel AvailableVectorLevel(VectorLevel wanted);

// TentBlurPlane with its inner loops at AvailableVectorLevel(`level`): the same result at every level.
// TentBlurPlane itself runs at BestVectorLevel().
void TentBlurPlaneAtLevel(VectorLevel level, int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate,
                          PlaneRef destination, PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch);

}  // namespace lls
