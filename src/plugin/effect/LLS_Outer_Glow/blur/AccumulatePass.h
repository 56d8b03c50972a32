// The accumulating pass: the horizontal half of the tent blur. Each 8-bit source row becomes a row
// of 16-bit 8.8 samples, floor(256 · T / (r·r)) held to 65280, where T is the row's tent sum.
#pragma once

#include <cstdint>

#include "blur/PassPlanes.h"
#include "blur/SegmentPlan.h"

namespace lls {

// Runs the horizontal plan over every row of `planes`: the wide variant (coast steps before the
// first output folded) when the plan is wide, else the normal one. `divisor` is r·r. Writes the
// destination width (the output counts' sum) of samples per row and nothing else.
using AccumulatePassFunction = void(const SegmentPlan& plan, const AccumulatePlanes& planes, int32_t divisor);

// The plain C++ pass; it runs on any processor and is the reference of the others.
AccumulatePassFunction AccumulatePassScalar;

// Rows the vector siblings carry at once: one per byte lane of a 16-byte slot. The driver's bands
// are a multiple of it, so that only the plane's last group is short.
inline constexpr int32_t kVectorGroupRows = 16;

// The vector levels' passes (VectorPasses.h, handed out by VectorLevel.h) run kVectorGroupRows rows
// at a time, with the same contract and results; a divisor that IsVectorDivisor refuses they hand to
// the scalar pass. Each level has a second one, reading the first byte of each 4-byte pixel of its
// source rows (the glow mask's alpha-first frame rows), the source stride the pixel rows', for
// divisors that IsVectorDivisor accepts only; planes whose prefetchSource is set it walks with each
// tile's rows fetched ahead.

}  // namespace lls
