// What the driver decides for one run of the tent blur before it runs: both axes' segment plans,
// which pass each axis takes, the band and ring heights, and where stores stream and loads fetch
// ahead. PlanTentBlur makes it from the job alone (and the processor's cache size where the job
// names no band); RunTentBlur only carries it out.
#pragma once

#include <cstdint>

#include "blur/SegmentPlan.h"
#include "blur/TentBlurJob.h"
#include "blur/VectorLevel.h"

namespace lls {

// Which of a level's passes an axis takes.
enum class PassChoice : int32_t {
  kScalar = 0,     // the plain C++ pass: the divisor or the gain is one the vector passes do not serve
  kLevel = 1,      // the level's pass on rows of samples
  kPixelRows = 2,  // the level's pass reading or writing the hooks' pixel rows itself
};

struct TentBlurPlan {
  int32_t radius = 0;
  SegmentPlan horizontal{};  // its gain goes unused
  SegmentPlan vertical{};    // with the intensity's scale
  VectorLevel level = VectorLevel::kScalar;  // the job's level, lowered to what runs here
  PassChoice accumulate = PassChoice::kScalar;
  PassChoice gain = PassChoice::kScalar;
  // The vertical pass writes destination rows while the horizontal pass still reads source rows;
  // otherwise the whole source is read first, in one band.
  bool interleaved = false;
  int32_t bandRows = 0;
  int32_t intermediateRows = 0;  // ring slots, or kUnwrappedRows for a whole plane
  int32_t sourceSlots = 0;       // likewise for the source and destination planes
  int32_t destinationSlots = 0;
  bool streamIntermediate = false;  // the horizontal pass's stores go around the caches
  bool streamDestination = false;   // the vertical pass's stores too
  bool prefetchSource = false;      // the horizontal pass fetches the pixel rows ahead of its loads
  bool fillRows = false;            // the hooks fill each source row
  bool handBackRows = false;        // the hooks take each destination row
  // After the vertical pass, the source rows it did not read still go through the horizontal pass.
  bool finishSource = false;
};

TentBlurPlan PlanTentBlur(const TentBlurJob& job);

}  // namespace lls
