// The gain pass: the vertical half of the tent blur. Walks the 8.8 intermediate plane row by row,
// keeps a running tent sum per column in the scratch, and writes 8-bit samples
// min(255, ((V >> 8) · gain + 2^19) >> 20), where V is the column's tent sum.
#pragma once

#include <cstdint>

#include "blur/VectorLevel.h"

namespace lls {

// For a normal plan (2r < L). Counts in line order, from the vertical SegmentPlan, and its `gain`
// (20 fraction bits). Strides are in bytes; the intermediate stride is rounded down to whole samples.
// Writes samples 0 ... columns − 1 of each output row and nothing else. `scratch` holds 2 · columns
// words; whatever it holds on entry does not matter.
void GainPass(const uint16_t* intermediateData, uint8_t* destinationData, int32_t columns, int32_t intermediateStride,
              int32_t destinationStride, int32_t primeSamples, int32_t leadEnterCentreSteps, int32_t enterRun,
              int32_t enterCentreRun, int32_t middleRun, int32_t centreLeaveRun, int32_t leaveRun, int32_t gain,
              uint32_t* scratch);

// For a wide plan (2r ≥ L): all twelve counts, the coast steps before the first output folded.
void GainPassWide(const uint16_t* intermediateData, uint8_t* destinationData, int32_t columns,
                  int32_t intermediateStride, int32_t destinationStride, int32_t primeSamples,
                  int32_t primeCoastSteps, int32_t leadEnterCentreSteps, int32_t leadCentreSteps,
                  int32_t leadCoastSteps, int32_t enterRun, int32_t enterCentreRun, int32_t coastRunBefore,
                  int32_t middleRun, int32_t coastRunAfter, int32_t centreLeaveRun, int32_t leaveRun, int32_t gain,
                  uint32_t* scratch);

// The plain C++ implementations, with the same signatures and contract; they run on any processor.
decltype(GainPass) GainPassScalar;
decltype(GainPassWide) GainPassWideScalar;

// The vector siblings, sixteen columns to a vector block (kBlockColumns, GainColumnSweep.h), with the same
// signatures, contract and results for every gain a plan forms (VectorEmitFits); GainPassesAtLevel hands out
// the scalar pair for any other.
// They exist only where the build targets x86-64, and the AVX2 pair runs only where the processor has AVX2.
decltype(GainPass) GainPassSse2;
decltype(GainPassWide) GainPassWideSse2;
decltype(GainPass) GainPassAvx2;
decltype(GainPassWide) GainPassWideAvx2;

// Both variants at one level, lowered to what the build and processor offer (VectorLevel.h), and to
// the scalar pair for a gain whose emit the vector packs cannot reproduce. The entries GainPass and
// GainPassWide run the pair of BestVectorLevel().
struct GainPasses {
  decltype(GainPass)* normal;
  decltype(GainPassWide)* wide;
};
GainPasses GainPassesAtLevel(VectorLevel level, int32_t gain);

}  // namespace lls
