// The accumulating pass: the horizontal half of the tent blur. Each 8-bit source row becomes a row
// of 16-bit 8.8 samples, floor(256 · T / (r·r)) held to 65280, where T is the row's tent sum.
#pragma once

#include <cstdint>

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

// The plain C++ implementations, with the same signatures and contract. The entries above route
// here; a vector sibling of the same type can later be chosen beside them, and these stay selectable.
decltype(AccumulatePass) AccumulatePassScalar;
decltype(AccumulatePassWide) AccumulatePassWideScalar;

}  // namespace lls
