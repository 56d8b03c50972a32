// The gain pass, scalar: every step runs once across all columns, left to right, updating each
// column's slope and sum in the scratch and, in an output step, writing one destination row.
#include "blur/GainPass.h"

#include <cstddef>
#include <cstdint>

#include "blur/GainColumnSweep.h"
#include "blur/TentParameters.h"

namespace lls {
namespace {

// One column at a time, left to right; in the steady run four per loop iteration, then the remaining 0 to 3.
struct ScalarColumns {
  template <unsigned kTaps, bool kEmit, bool kSteady>
  static void Step(const RowStep& rows, int32_t columns, int32_t gain, uint32_t* scratch) {
    int32_t j = 0;
    if constexpr (kSteady) {
      for (; j + 4 <= columns; j += 4) {
        Column<kTaps, kEmit>(rows, j, gain, scratch);
        Column<kTaps, kEmit>(rows, j + 1, gain, scratch);
        Column<kTaps, kEmit>(rows, j + 2, gain, scratch);
        Column<kTaps, kEmit>(rows, j + 3, gain, scratch);
      }
    }
    for (; j < columns; ++j) {
      Column<kTaps, kEmit>(rows, j, gain, scratch);
    }
  }

  template <unsigned kTaps, bool kEmit, bool kSteady>
  static void StepPair(const RowStep& first, const RowStep& second, int32_t columns, int32_t gain, uint32_t* scratch) {
    Step<kTaps, kEmit, kSteady>(first, columns, gain, scratch);
    Step<kTaps, kEmit, kSteady>(second, columns, gain, scratch);
  }

  static void Finish(bool /*streamed*/) {}

  // Plain stores only: no row is ever streamed, whatever its address.
  static constexpr uintptr_t kStreamAlignment = 1;
  // The plain loop has no accumulators in registers to share: pairs outside the steady run cost more.
  static constexpr bool kPairsEveryRun = false;

  static void Coast(int32_t columns, uint32_t times, uint32_t* scratch) {
    for (int32_t j = 0; j < columns; ++j) {
      uint32_t* pair = scratch + ptrdiff_t{j} * kAccumulatorsPerColumn;
      pair[1] += pair[0] * times;
    }
  }

  template <unsigned kTaps, bool kEmit>
  static void Column(const RowStep& rows, int32_t j, int32_t gain, uint32_t* scratch) {
    StepColumn<kTaps, kEmit>(rows.entering, rows.centre, rows.leaving, rows.output, j,
                             scratch + ptrdiff_t{j} * kAccumulatorsPerColumn, gain);
  }
};

}  // namespace

void GainPassScalar(const SegmentPlan& plan, const GainPlanes& planes, uint32_t* scratch) {
  GainWith<ScalarColumns>(plan, planes, scratch);
}

// The largest emit, in 64 bits: (sum >> 8) below 256·r·r for 16-bit samples, times the gain, plus one half.
bool VectorGainFits(int32_t gain, int32_t radius) {
  const int64_t largestWhole = int64_t{1} << kFixed8FractionBits;
  return gain >= 0 && largestWhole * radius * radius * gain + kGainRoundingHalf <= INT32_MAX;
}

}  // namespace lls
