// Which instruction set the engine's inner loops use, and the one table that holds every pass of
// every level. Every level computes the same bytes; the plain C++ level runs everywhere and stays
// selectable, so that tests and benchmarks can run each level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blur/AccumulatePass.h"
#include "blur/AlphaRows.h"
#include "blur/GainPass.h"
#include "blur/TentBlurPlane.h"

namespace lls {

// The levels are a tree, not a ladder: each has one fallback, taken where it cannot run, and every
// chain ends at the plain C++ level. Another instruction set is one more enumerator, one more row of
// the table in VectorLevel.cpp (its passes, its fallback, its processor test), its lane operations
// (as LanesAvx2.h) and the file that instantiates the passes over them (as LevelAvx2.cpp).
enum class VectorLevel : int32_t {
  kScalar = 0,  // plain C++, any processor
  kSse2 = 1,    // x86-64: 128-bit integer vectors, every such processor; falls back to kScalar
  kAvx2 = 2,    // x86-64: 256-bit integer vectors where the processor and the system offer them; falls back to kSse2
};

// Every pass of the engine at one level, as the level's file hands them to the table. The plain C++
// level has no pixel-row passes; a vector level has every pass (VectorPasses.h).
struct LevelKernels {
  AccumulatePassFunction* accumulate = nullptr;
  // The horizontal pass reading each sample from the first byte of a 4-byte pixel of its source
  // rows, for vector divisors; null where the level has none, and the driver then asks the caller's
  // hooks for the rows.
  AccumulatePassFunction* accumulateFromPixels = nullptr;
  GainPassFunction* gain = nullptr;
  // The vertical pass writing each sample into the first byte of a 4-byte pixel of its destination
  // rows and keeping the other three; null where the level has none, and the driver then hands the
  // rows back through the caller's hooks.
  GainPassFunction* gainIntoPixels = nullptr;
  GatherAlphaRowFunction* gatherAlpha = nullptr;
  ScatterAlphaRowFunction* scatterAlpha = nullptr;
};

// One row of the table: a level and its passes. A level this build has no code for keeps its row,
// with null passes, so that its fallback is still known; such a row never runs and is never handed out.
struct LevelPasses : LevelKernels {
  VectorLevel level = VectorLevel::kScalar;
  const char* name = "";                       // as tests and benchmarks name the level: "Scalar", "Sse2", "Avx2"
  VectorLevel fallback = VectorLevel::kScalar;  // where this level cannot run; the plain C++ level is its own
  bool runs = false;                            // this build has the level's code and this processor runs it
};

// The table's rows, most capable first and the plain C++ level last, filled once on first use.
struct LevelTable {
  const LevelPasses* rows;
  size_t count;
  const LevelPasses* begin() const { return rows; }
  const LevelPasses* end() const { return rows + count; }
};
LevelTable VectorLevels();

// The first row of the table that runs here, chosen once.
VectorLevel BestVectorLevel();

// `wanted` where it runs here, else the first of its fallbacks that does: a level is never run where
// it cannot be.
VectorLevel AvailableVectorLevel(VectorLevel wanted);

// The passes of AvailableVectorLevel(`wanted`): every pointer but the two for pixel rows is set. A
// caller running many rows takes the row once.
const LevelPasses& PassesAt(VectorLevel wanted);

// TentBlurPlane with its inner loops at AvailableVectorLevel(`level`): the same result at every level.
// TentBlurPlane itself runs at BestVectorLevel().
void TentBlurPlaneAtLevel(VectorLevel level, int32_t blur, int32_t intensity, PlaneRef source, PlaneRef intermediate,
                          PlaneRef destination, PlaneRect sourceRect, PlaneRect destRect, uint32_t* scratch);

}  // namespace lls
