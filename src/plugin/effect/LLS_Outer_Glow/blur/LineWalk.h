// The order in which both passes walk a line through the runs of a segment plan. A line is a row
// for the accumulating pass and the whole width of columns at once for the gain pass; each pass
// brings its own window, which knows how to take steps, and this file only says which steps.
//
// A step to position x adds the inside taps to `slope` (entering sample x + r − 1, minus twice the
// centre sample x − 1, leaving sample x − r − 1) and then `slope` to `sum`. At the top of every step
// `sum` holds the tent sum T(x − 1), which is 0 before the entering tap has reached sample 0.
#pragma once

#include <cstdint>

#include "blur/SegmentPlan.h"

namespace lls {

// Which taps a run reads, as template flags of the windows' step functions.
enum TapSet : unsigned {
  kNoTap = 0,
  kEnteringTap = 1,
  kCentreTap = 2,
  kLeavingTap = 4,
};

namespace {

// The number of steps a run count stands for: the walks' loops take a negative count as none. In an
// anonymous namespace, as the vector files' helpers are: each file built for its own instruction set
// keeps its own copy.
constexpr int32_t AtLeastZero(int32_t count) { return count > 0 ? count : 0; }

}  // namespace

// A window has, for its line:
//   Lead<kTaps>(steps)  steps without output;
//   Run<kTaps>(steps)   steps that each emit one output;
//   RunSteady(steps)    output steps with all three taps inside, the pass's fastest loop;
//   Coast(steps)        steps with no tap inside and no output, folded into one multiplication.

// A normal plan (2r < L): no coast steps and no centre-only steps.
template <class Window>
inline void WalkNormalPlan(Window& window, const SegmentPlan& plan) {
  // Prime: the entering tap walks on from sample 0; centre and leaving taps are still before it.
  window.template Lead<kEnteringTap>(plan.primeSamples);
  // Entering and centre taps inside (the centre from sample 0), not yet at the first output.
  window.template Lead<kEnteringTap | kCentreTap>(plan.leadEnterCentreSteps);
  // First outputs with only the entering tap inside.
  window.template Run<kEnteringTap>(plan.enterRun);
  // Entering and centre taps inside; the leaving tap is still before sample 0.
  window.template Run<kEnteringTap | kCentreTap>(plan.enterCentreRun);
  // Steady: all three taps inside, the leaving tap from sample 0.
  window.RunSteady(plan.middleRun);
  // The entering tap has passed the end; centre and leaving taps inside.
  window.template Run<kCentreTap | kLeavingTap>(plan.centreLeaveRun);
  // Only the leaving tap is left inside.
  window.template Run<kLeavingTap>(plan.leaveRun);
}

// A wide plan (2r ≥ L): the entering tap leaves the line before the leaving tap reaches it, so the
// middle has only the centre tap, and a line shorter than r has coast steps on both sides of it.
template <class Window>
inline void WalkWidePlan(Window& window, const SegmentPlan& plan) {
  // Prime: the entering tap walks on from sample 0; centre and leaving taps are still before it.
  window.template Lead<kEnteringTap>(plan.primeSamples);
  // The entering tap has passed the end while the centre tap is still before sample 0.
  window.Coast(plan.primeCoastSteps);
  // Entering and centre taps inside (the centre from sample 0), not yet at the first output.
  window.template Lead<kEnteringTap | kCentreTap>(plan.leadEnterCentreSteps);
  // Only the centre tap inside, not yet at the first output.
  window.template Lead<kCentreTap>(plan.leadCentreSteps);
  // The centre tap has passed the end while the leaving tap is still before sample 0.
  window.Coast(plan.leadCoastSteps);
  // First outputs with only the entering tap inside.
  window.template Run<kEnteringTap>(plan.enterRun);
  // Entering and centre taps inside; the leaving tap is still before sample 0.
  window.template Run<kEnteringTap | kCentreTap>(plan.enterCentreRun);
  // Outputs with no tap inside, the centre tap still before sample 0.
  window.template Run<kNoTap>(plan.coastRunBefore);
  // Only the centre tap inside.
  window.template Run<kCentreTap>(plan.middleRun);
  // Outputs with no tap inside, the centre tap past the end.
  window.template Run<kNoTap>(plan.coastRunAfter);
  // Centre and leaving taps inside, the leaving tap from sample 0.
  window.template Run<kCentreTap | kLeavingTap>(plan.centreLeaveRun);
  // Only the leaving tap is left inside.
  window.template Run<kLeavingTap>(plan.leaveRun);
}

// The plan's own walk: wide or normal, as its flag says.
template <class Window>
inline void WalkPlan(Window& window, const SegmentPlan& plan) {
  if (plan.wide != 0) {
    WalkWidePlan(window, plan);
  } else {
    WalkNormalPlan(window, plan);
  }
}

namespace {

// Samples the entering tap reads along a line: in the prime, lead and enter runs, and in a normal
// plan's steady run too. In the anonymous namespace for the reason AtLeastZero is.
inline int32_t EnteringSteps(const SegmentPlan& plan) {
  const int32_t steps = AtLeastZero(plan.primeSamples) + AtLeastZero(plan.leadEnterCentreSteps) +
                        AtLeastZero(plan.enterRun) + AtLeastZero(plan.enterCentreRun);
  return plan.wide != 0 ? steps : steps + AtLeastZero(plan.middleRun);
}

}  // namespace

}  // namespace lls
