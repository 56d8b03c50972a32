// The segment plan: one axis of the tent blur split into runs in which the same taps lie inside
// the source, so that the passes walk fixed-rule loops with no per-sample bounds tests.
#pragma once

#include <cstdint>

namespace lls {

// Step counts of one line by class, and the vertical gain. The passes take the counts in line order,
// which differs from the record's only in that enterRun comes before enterCentreRun.
struct SegmentPlan {
  int32_t primeSamples;          // before output: only the entering tap inside
  int32_t primeCoastSteps;       // before output: no tap inside, centre tap still before the source
  int32_t leadEnterCentreSteps;  // before output: entering and centre taps inside
  int32_t leadCentreSteps;       // before output: only the centre tap inside
  int32_t leadCoastSteps;        // before output: no tap inside, centre tap past the source
  int32_t enterCentreRun;        // output: entering and centre taps inside
  int32_t enterRun;              // output: only the entering tap inside
  int32_t coastRunBefore;        // output: no tap inside, centre tap before the source
  int32_t middleRun;             // output: all three taps (normal plan) or only the centre tap (wide plan)
  int32_t coastRunAfter;         // output: no tap inside, centre tap past the source
  int32_t centreLeaveRun;        // output: centre and leaving taps inside
  int32_t leaveRun;              // output: only the leaving tap inside
  int32_t gain;                  // scale / (r·r), 20 fraction bits: what the vertical pass multiplies a sum by
  uint8_t wide;                  // 2r ≥ L: the entering tap leaves the source before the leaving tap reaches it
};

// Fills `plan` for the source span [sourceStart, sourceEnd) and destination span [destStart, destEnd)
// with radius 2 ... 50 and the 16.16 `scale` that the gain carries, in constant time. An empty
// destination span leaves `plan` exactly as it was. Both destStart − sourceStart and destEnd − sourceEnd
// must lie in 1 − r ... r + 1; only then do the counts describe the line.
void BuildSegmentPlan(int32_t sourceStart, int32_t sourceEnd, int32_t destStart, int32_t destEnd,
                      int32_t radius, int32_t scale, SegmentPlan& plan);

}  // namespace lls
