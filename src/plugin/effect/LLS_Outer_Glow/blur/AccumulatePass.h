// The accumulating pass: the horizontal half of the tent blur. Each 8-bit source row becomes a row
// of 16-bit 8.8 samples, floor(256 · T / (r·r)) held to 65280, where T is the row's tent sum.
#pragma once

#include <cstdint>

#include "blur/VectorLevel.h"

namespace lls {

// For a normal plan (2r < L). Counts in line order, from the horizontal SegmentPlan; `divisor` is r·r.
// Strides are in bytes; the intermediate stride is rounded down to whole samples. Writes the
// destination width (the output counts' sum) of samples per row and nothing else.
void AccumulatePass(const uint8_t* sourceData, uint16_t* intermediateData, int32_t rows, int32_t sourceStride,
                    int32_t intermediateStride, int32_t primeSamples, int32_t leadEnterCentreSteps, int32_t enterRun,
                    int32_t enterCentreRun, int32_t middleRun, int32_t centreLeaveRun, int32_t leaveRun,
                    int32_t divisor);

// For a wide plan (2r ≥ L): all twelve counts, the coast steps before the first output folded.
void AccumulatePassWide(const uint8_t* sourceData, uint16_t* intermediateData, int32_t rows, int32_t sourceStride,
                        int32_t intermediateStride, int32_t primeSamples, int32_t primeCoastSteps,
                        int32_t leadEnterCentreSteps, int32_t leadCentreSteps, int32_t leadCoastSteps,
                        int32_t enterRun, int32_t enterCentreRun, int32_t coastRunBefore, int32_t middleRun,
                        int32_t coastRunAfter, int32_t centreLeaveRun, int32_t leaveRun, int32_t divisor);

// The plain C++ implementations, with the same signatures and contract; they run on any processor.
decltype(AccumulatePass) AccumulatePassScalar;
decltype(AccumulatePassWide) AccumulatePassWideScalar;

// The vector siblings, sixteen rows at a time, with the same signatures, contract and results. They
// exist only where the build targets x86-64, and the AVX2 pair runs only where the processor has AVX2.
decltype(AccumulatePass) AccumulatePassSse2;
decltype(AccumulatePassWide) AccumulatePassWideSse2;
decltype(AccumulatePass) AccumulatePassAvx2;
decltype(AccumulatePassWide) AccumulatePassWideAvx2;

// Both variants at one level, lowered to what the build and processor offer (VectorLevel.h). The
// entries AccumulatePass and AccumulatePassWide run the pair of BestVectorLevel().
struct AccumulatePasses {
  decltype(AccumulatePass)* normal;
  decltype(AccumulatePassWide)* wide;
};
AccumulatePasses AccumulatePassesAtLevel(VectorLevel level);

}  // namespace lls
