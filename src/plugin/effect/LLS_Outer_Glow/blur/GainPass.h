// The gain pass: the vertical half of the tent blur. Walks the 8.8 intermediate plane row by row,
// keeps a running tent sum per column in the scratch, and writes 8-bit samples
// min(255, ((V >> 8) · gain + 2^19) >> 20), where V is the column's tent sum.
#pragma once

#include <cstdint>

#include "blur/PassPlanes.h"
#include "blur/SegmentPlan.h"

namespace lls {

// Runs the vertical plan with its `gain` (20 fraction bits) down the columns of `planes`: the wide
// variant (coast steps before the first output folded) when the plan is wide, else the normal one.
// Writes samples 0 ... columns − 1 of each output row and nothing else. `scratch` holds 2 · columns
// words; whatever it holds on entry does not matter.
using GainPassFunction = void(const SegmentPlan& plan, const GainPlanes& planes, uint32_t* scratch);

// The plain C++ pass; it runs on any processor and is the reference of the others.
GainPassFunction GainPassScalar;

// The vector levels' passes (VectorPasses.h, handed out by VectorLevel.h) take sixteen columns to a
// vector block, with the same contract and results for every gain whose emit stays inside 32 bits
// (VectorGainFits); the caller asks VectorGainFits first and takes the scalar pass where it fails.
// Each level has a second one for destination rows of 4-byte pixels whose first byte takes the
// sample (the glow mask's alpha-first frame rows): the same samples, each written with its pixel's
// other three bytes as they were. The destination ring's stride is then the pixel rows'.

// Whether the vector passes give the scalar pass's bytes for `gain` at `radius`: the emit product
// (sum >> 8) · gain, with sum >> 8 below 256·r·r for any 16-bit samples, plus the rounding half,
// never leaves a signed 32-bit word, so that no lane wraps and the packs' saturation at 0 and 255 is
// the scalar clamp. Every plan of radius 2 to 50 up to 600 % fits (gain · r·r ≈ 16 · scale).
bool VectorGainFits(int32_t gain, int32_t radius);

}  // namespace lls
