// The accumulating pass, scalar: one row at a time, a running tent sum per row, each output divided
// by r·r with the invariant-integer divider.
#include "blur/AccumulatePass.h"

#include <cstddef>
#include <cstdint>

#include "blur/FixedPoint.h"
#include "blur/InvariantDivider.h"
#include "blur/LineWalk.h"
#include "blur/TentParameters.h"

namespace lls {
namespace {

// One source row in flight: the cursors of the three taps and of the output, and the accumulators.
class RowWindow {
 public:
  RowWindow(const uint8_t* sourceRow, uint16_t* intermediateRow, const InvariantDivider& divider)
      : entering_(sourceRow), centre_(sourceRow), leaving_(sourceRow), output_(intermediateRow), divider_(divider) {}

  // Without output, two steps per iteration.
  template <unsigned kTaps>
  void Lead(int32_t steps) {
    for (; steps >= 2; steps -= 2) {
      Step<kTaps>();
      Step<kTaps>();
    }
    if (steps > 0) {
      Step<kTaps>();
    }
  }

  template <unsigned kTaps>
  void Run(int32_t steps) {
    for (; steps > 0; --steps) {
      Step<kTaps>();
      Emit();
    }
  }

  // Four outputs per iteration, then the remaining 0 to 3 one at a time.
  void RunSteady(int32_t steps) {
    constexpr unsigned kAllTaps = kEnteringTap | kCentreTap | kLeavingTap;
    for (; steps >= 4; steps -= 4) {
      Step<kAllTaps>();
      Emit();
      Step<kAllTaps>();
      Emit();
      Step<kAllTaps>();
      Emit();
      Step<kAllTaps>();
      Emit();
    }
    Run<kAllTaps>(steps);
  }

  // `steps` coast steps: `slope` stays, so `sum` gains it that many times (at most 255·r · r).
  void Coast(int32_t steps) { sum_ += slope_ * steps; }

 private:
  // The taps' change is formed apart from `slope`, so that the running sums wait on one addition each.
  template <unsigned kTaps>
  void Step() {
    int32_t change = 0;
    if constexpr ((kTaps & kEnteringTap) != 0) {
      change += *entering_++;
    }
    if constexpr ((kTaps & kCentreTap) != 0) {
      change -= 2 * *centre_++;
    }
    if constexpr ((kTaps & kLeavingTap) != 0) {
      change += *leaving_++;
    }
    slope_ += change;
    sum_ += slope_;
  }

  // n = sum · 256 as a 32-bit shift, divided by r·r, held to the 8.8 maximum. Bound:
  //   sum = T(x) ≤ 255·r·r ≤ 637500 (|slope| ≤ 255·r), so 0 ≤ n ≤ 163200000 < 2^31, and n / (r·r) ≤ 65280:
  //   the clamp only keeps the 16-bit format safe; it never cuts an exact quotient.
  static_assert((int64_t{kSampleMax} * kMaxRadius * kMaxRadius << kFixed8FractionBits) <= INT32_MAX,
                "the 8.8 numerator of the largest tent sum must fit a signed 32-bit word");
  void Emit() {
    const int32_t numerator = static_cast<int32_t>(static_cast<uint32_t>(sum_) << kFixed8FractionBits);
    const int32_t quotient = DivideInvariant(numerator, divider_);
    *output_++ = static_cast<uint16_t>(quotient < kIntermediateMax ? quotient : kIntermediateMax);
  }

  const uint8_t* entering_;
  const uint8_t* centre_;
  const uint8_t* leaving_;
  uint16_t* output_;
  const InvariantDivider divider_;
  int32_t slope_ = 0;
  int32_t sum_ = 0;
};

const uint8_t* SourceRow(const uint8_t* sourceData, int32_t row, int32_t sourceStride) {
  return sourceData + ptrdiff_t{row} * sourceStride;
}

// An odd byte stride is rounded down to whole 16-bit samples.
uint16_t* IntermediateRow(uint16_t* intermediateData, int32_t row, int32_t intermediateStride) {
  return intermediateData + ptrdiff_t{row} * (intermediateStride >> 1);
}

}  // namespace

// Each row walks the plan on its own window; the plan's `wide` flag picks the walk.
void AccumulatePassScalar(const SegmentPlan& plan, const AccumulatePlanes& planes, int32_t divisor) {
  const InvariantDivider divider = MakeInvariantDivider(divisor);
  for (int32_t row = 0; row < planes.rows; ++row) {
    RowWindow window(SourceRow(planes.source, row, planes.sourceStride),
                     IntermediateRow(planes.intermediate, row, planes.intermediateStride), divider);
    WalkPlan(window, plan);
  }
}

}  // namespace lls
