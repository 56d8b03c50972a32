// The gain pass, scalar: every step runs once across all columns, left to right, updating each
// column's slope and sum in the scratch and, in an output step, writing one destination row. And the
// choice between it and its vector siblings.
#include "blur/GainPass.h"

#include <cstddef>
#include <cstdint>

#include "blur/GainColumnSweep.h"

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

  static void StepPair(const RowStep& first, const RowStep& second, int32_t columns, int32_t gain, uint32_t* scratch) {
    Step<kEnteringTap | kCentreTap | kLeavingTap, true, true>(first, columns, gain, scratch);
    Step<kEnteringTap | kCentreTap | kLeavingTap, true, true>(second, columns, gain, scratch);
  }

  static void Finish(bool /*streamed*/) {}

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

void GainPassScalar(const uint16_t* intermediateData, uint8_t* destinationData, int32_t columns,
                    int32_t intermediateStride, int32_t destinationStride, int32_t primeSamples,
                    int32_t leadEnterCentreSteps, int32_t enterRun, int32_t enterCentreRun, int32_t middleRun,
                    int32_t centreLeaveRun, int32_t leaveRun, int32_t gain, uint32_t* scratch) {
  GainNormalWith<ScalarColumns>(intermediateData, destinationData, columns, intermediateStride, destinationStride,
                                primeSamples, leadEnterCentreSteps, enterRun, enterCentreRun, middleRun, centreLeaveRun,
                                leaveRun, gain, scratch);
}

void GainPassWideScalar(const uint16_t* intermediateData, uint8_t* destinationData, int32_t columns,
                        int32_t intermediateStride, int32_t destinationStride, int32_t primeSamples,
                        int32_t primeCoastSteps, int32_t leadEnterCentreSteps, int32_t leadCentreSteps,
                        int32_t leadCoastSteps, int32_t enterRun, int32_t enterCentreRun, int32_t coastRunBefore,
                        int32_t middleRun, int32_t coastRunAfter, int32_t centreLeaveRun, int32_t leaveRun,
                        int32_t gain, uint32_t* scratch) {
  GainWideWith<ScalarColumns>(intermediateData, destinationData, columns, intermediateStride, destinationStride,
                              primeSamples, primeCoastSteps, leadEnterCentreSteps, leadCentreSteps, leadCoastSteps,
                              enterRun, enterCentreRun, coastRunBefore, middleRun, coastRunAfter, centreLeaveRun,
                              leaveRun, gain, scratch);
}

GainPasses GainPassesAtLevel(VectorLevel level, int32_t gain) {
  if (!VectorEmitFits(gain)) return {GainPassScalar, GainPassWideScalar};
  switch (AvailableVectorLevel(level)) {
#if defined(OG_BLUR_AVX2)
    case VectorLevel::kAvx2:
      return {GainPassAvx2, GainPassWideAvx2};
#endif
#if defined(OG_BLUR_SSE2)
    case VectorLevel::kSse2:
      return {GainPassSse2, GainPassWideSse2};
#endif
    default:
      return {GainPassScalar, GainPassWideScalar};
  }
}

void GainPass(const uint16_t* intermediateData, uint8_t* destinationData, int32_t columns, int32_t intermediateStride,
              int32_t destinationStride, int32_t primeSamples, int32_t leadEnterCentreSteps, int32_t enterRun,
              int32_t enterCentreRun, int32_t middleRun, int32_t centreLeaveRun, int32_t leaveRun, int32_t gain,
              uint32_t* scratch) {
  GainPassesAtLevel(BestVectorLevel(), gain)
      .normal(intermediateData, destinationData, columns, intermediateStride, destinationStride, primeSamples,
              leadEnterCentreSteps, enterRun, enterCentreRun, middleRun, centreLeaveRun, leaveRun, gain, scratch);
}

void GainPassWide(const uint16_t* intermediateData, uint8_t* destinationData, int32_t columns,
                  int32_t intermediateStride, int32_t destinationStride, int32_t primeSamples,
                  int32_t primeCoastSteps, int32_t leadEnterCentreSteps, int32_t leadCentreSteps,
                  int32_t leadCoastSteps, int32_t enterRun, int32_t enterCentreRun, int32_t coastRunBefore,
                  int32_t middleRun, int32_t coastRunAfter, int32_t centreLeaveRun, int32_t leaveRun, int32_t gain,
                  uint32_t* scratch) {
  GainPassesAtLevel(BestVectorLevel(), gain)
      .wide(intermediateData, destinationData, columns, intermediateStride, destinationStride, primeSamples,
            primeCoastSteps, leadEnterCentreSteps, leadCentreSteps, leadCoastSteps, enterRun, enterCentreRun,
            coastRunBefore, middleRun, coastRunAfter, centreLeaveRun, leaveRun, gain, scratch);
}

}  // namespace lls
