// Builds the segment plan by interval arithmetic on the tap ranges; it never walks the positions.
#include "blur/SegmentPlan.h"

#include <algorithm>

#include "blur/FixedPoint.h"

namespace lls {
namespace {

// Positions lo ... hi inclusive along the line, empty when hi < lo. 64-bit, so that no span of
// 32-bit ends can overflow while it is formed.
struct Interval {
  int64_t lo;
  int64_t hi;
};

int32_t CountCommon(Interval a, Interval b) {
  const int64_t lo = std::max(a.lo, b.lo);
  const int64_t hi = std::min(a.hi, b.hi);
  return hi < lo ? 0 : static_cast<int32_t>(hi - lo + 1);
}

// 16·scale / (r·r) rounded half up, 20 fraction bits, formed in double in exactly this order:
// scale · 2^−16, divided by r·r, times 2^20, plus one half, truncated.
int32_t TentGain(int32_t scale, int32_t radius) {
  const double unitsPerFixed16 = 1.0 / kFixed16One;
  const double gainOne = static_cast<double>(int64_t{1} << kGainFractionBits);
  const double area = static_cast<double>(radius * radius);
  return static_cast<int32_t>(static_cast<double>(scale) * unitsPerFixed16 / area * gainOne + 0.5);
}

}  // namespace

void BuildSegmentPlan(int32_t sourceStart, int32_t sourceEnd, int32_t destStart, int32_t destEnd,
                      int32_t radius, int32_t scale, SegmentPlan& plan) {
  const int64_t outputs = int64_t{destEnd} - destStart;
  if (outputs <= 0) {
    return;
  }
  // Positions count from the source start; s is where the destination begins.
  const int64_t length = int64_t{sourceEnd} - sourceStart;
  const int64_t s = int64_t{destStart} - sourceStart;
  const int64_t r = radius;

  // The steps before the first output start where the entering tap reaches sample 0.
  const Interval beforeOutput{1 - r, s - 1};
  const Interval output{s, s + outputs - 1};

  // Where each combination of inside taps holds, from the tap ranges: entering 1 − r ... L − r,
  // centre 1 ... L, leaving r + 1 ... L + r. They partition 1 − r ... L + r and lie in this order.
  const Interval enterOnly{1 - r, std::min<int64_t>(length - r, 0)};
  const Interval coastBefore{length - r + 1, 0};
  const Interval enterCentre{1, std::min(length - r, r)};
  const Interval centreOnly{std::max<int64_t>(1, length - r + 1), std::min(length, r)};
  const Interval allThree{r + 1, length - r};
  const Interval coastAfter{length + 1, r};
  const Interval centreLeave{std::max(r + 1, length - r + 1), length};
  const Interval leaveOnly{std::max(length + 1, r + 1), length + r};

  // Within the precondition no step before the first output has the leaving tap inside.
  plan.primeSamples = CountCommon(enterOnly, beforeOutput);
  plan.primeCoastSteps = CountCommon(coastBefore, beforeOutput);
  plan.leadEnterCentreSteps = CountCommon(enterCentre, beforeOutput);
  plan.leadCentreSteps = CountCommon(centreOnly, beforeOutput);
  plan.leadCoastSteps = CountCommon(coastAfter, beforeOutput);

  plan.enterRun = CountCommon(enterOnly, output);
  plan.enterCentreRun = CountCommon(enterCentre, output);
  plan.coastRunBefore = CountCommon(coastBefore, output);
  // A normal plan has no centre-only position and a wide plan no all-three position, so the
  // middle run is whichever of the two the line has.
  plan.middleRun = CountCommon(allThree, output) + CountCommon(centreOnly, output);
  plan.coastRunAfter = CountCommon(coastAfter, output);
  plan.centreLeaveRun = CountCommon(centreLeave, output);
  plan.leaveRun = CountCommon(leaveOnly, output);

  plan.gain = TentGain(scale, radius);
  plan.wide = 2 * r >= length ? 1 : 0;
}

}  // namespace lls
