// The gain pass, scalar: every step runs once across all columns, left to right, updating each
// column's slope and sum in the scratch and, in an output step, writing one destination row.
#include "blur/GainPass.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blur/FixedPoint.h"
#include "blur/LineWalk.h"
#include "blur/TentParameters.h"

namespace lls {
namespace {

// The scratch holds each column's slope and then its sum, column after column.
constexpr ptrdiff_t kAccumulatorsPerColumn = 2;

// gain · r·r is about 16 · scale: 20 fraction bits against the scale's 16.
constexpr int64_t kGainPerScale = int64_t{1} << (kGainFractionBits - kFixed16FractionBits);

// All columns of the plane in flight: the three current intermediate rows (by index, so that no
// pointer is formed to a row that does not exist), the next destination row and the accumulators.
class ColumnSweep {
 public:
  ColumnSweep(const uint16_t* intermediateData, int32_t intermediateStride, uint8_t* destinationData,
              int32_t destinationStride, int32_t columns, int32_t gain, uint32_t* scratch)
      : intermediate_(intermediateData),
        intermediateRowSamples_(intermediateStride >> 1),  // an odd byte stride rounds down to whole samples
        destination_(destinationData),
        destinationStride_(destinationStride),
        columns_(columns),
        gain_(gain),
        scratch_(scratch) {
    std::memset(scratch_, 0, static_cast<size_t>(columns_) * kAccumulatorsPerColumn * sizeof(uint32_t));
  }

  template <unsigned kTaps>
  void Lead(int32_t steps) {
    for (; steps > 0; --steps) {
      StepRow<kTaps, false, 1>();
    }
  }

  template <unsigned kTaps>
  void Run(int32_t steps) {
    for (; steps > 0; --steps) {
      StepRow<kTaps, true, 1>();
    }
  }

  // Within each row four columns per iteration, then the remaining 0 to 3 one at a time.
  void RunSteady(int32_t steps) {
    for (; steps > 0; --steps) {
      StepRow<kEnteringTap | kCentreTap | kLeavingTap, true, 4>();
    }
  }

  // `steps` coast steps for every column in one 32-bit multiplication: `slope` stays, `sum` gains it `steps` times.
  void Coast(int32_t steps) {
    if (steps == 0) {
      return;
    }
    const uint32_t times = static_cast<uint32_t>(steps);
    for (int32_t j = 0; j < columns_; ++j) {
      uint32_t* pair = Accumulators(j);
      pair[1] += pair[0] * times;
    }
  }

 private:
  template <unsigned kTaps, bool kEmit, int kColumnsPerIteration>
  void StepRow() {
    const uint16_t* entering = nullptr;
    const uint16_t* centre = nullptr;
    const uint16_t* leaving = nullptr;
    uint8_t* output = nullptr;
    if constexpr ((kTaps & kEnteringTap) != 0) {
      entering = IntermediateRow(enteringRow_++);
    }
    if constexpr ((kTaps & kCentreTap) != 0) {
      centre = IntermediateRow(centreRow_++);
    }
    if constexpr ((kTaps & kLeavingTap) != 0) {
      leaving = IntermediateRow(leavingRow_++);
    }
    if constexpr (kEmit) {
      output = destination_ + ptrdiff_t{outputRow_++} * destinationStride_;
    }
    const int32_t columns = columns_;
    int32_t j = 0;
    if constexpr (kColumnsPerIteration == 4) {
      for (; j + 4 <= columns; j += 4) {
        Column<kTaps, kEmit>(entering, centre, leaving, output, j);
        Column<kTaps, kEmit>(entering, centre, leaving, output, j + 1);
        Column<kTaps, kEmit>(entering, centre, leaving, output, j + 2);
        Column<kTaps, kEmit>(entering, centre, leaving, output, j + 3);
      }
    }
    for (; j < columns; ++j) {
      Column<kTaps, kEmit>(entering, centre, leaving, output, j);
    }
  }

  // One column's step, in 32-bit wrap-around arithmetic: slope gains the inside taps, sum gains slope.
  template <unsigned kTaps, bool kEmit>
  void Column(const uint16_t* entering, const uint16_t* centre, const uint16_t* leaving, uint8_t* output,
              int32_t j) {
    uint32_t* pair = Accumulators(j);
    uint32_t slope = pair[0];
    if constexpr ((kTaps & kEnteringTap) != 0) {
      slope += uint32_t{entering[j]};
    }
    if constexpr ((kTaps & kCentreTap) != 0) {
      slope -= 2 * uint32_t{centre[j]};
    }
    if constexpr ((kTaps & kLeavingTap) != 0) {
      slope += uint32_t{leaving[j]};
    }
    const uint32_t sum = pair[1] + slope;
    pair[0] = slope;
    pair[1] = sum;
    if constexpr (kEmit) {
      output[j] = Emit(sum);
    }
  }

  // Drop the 8.8 fraction, apply the gain, round half up at 20 fraction bits, hold to 255. Bounds, r ≤ 50, ≤ 600 %:
  //   sum = V ≤ 65280·r·r ≤ 163200000 < 2^31, so sum >> 8 ≤ 255·r·r; gain ≤ 16·S / (r·r) + 1/2 with S ≤ 458752;
  //   (sum >> 8) · gain ≤ 255·16·458752 + 255·r·r / 2 = 1872026910, and with the half added still below 2^31.
  static_assert(int64_t{kIntermediateMax} * kMaxRadius * kMaxRadius <= INT32_MAX,
                "the largest column sum must fit a signed 32-bit word");
  static_assert(kSampleMax * kGainPerScale * ScaleFromIntensity(kMaxIntensity) +
                        int64_t{kSampleMax} * kMaxRadius * kMaxRadius / 2 + kGainRoundingHalf <= INT32_MAX,
                "the largest emit product, rounding half included, must fit a signed 32-bit word");
  uint8_t Emit(uint32_t sum) const {
    const int32_t whole = static_cast<int32_t>(sum) >> kFixed8FractionBits;
    const int32_t value = WrapAdd(WrapMul(whole, gain_), kGainRoundingHalf) >> kGainFractionBits;
    return static_cast<uint8_t>(value < kSampleMax ? value : kSampleMax);
  }

  const uint16_t* IntermediateRow(int32_t row) const {
    return intermediate_ + ptrdiff_t{row} * intermediateRowSamples_;
  }
  uint32_t* Accumulators(int32_t j) const { return scratch_ + ptrdiff_t{j} * kAccumulatorsPerColumn; }

  const uint16_t* const intermediate_;
  const ptrdiff_t intermediateRowSamples_;
  uint8_t* const destination_;
  const ptrdiff_t destinationStride_;
  const int32_t columns_;
  const int32_t gain_;
  uint32_t* const scratch_;
  // Every current row starts at intermediate row 0 and moves on in each step that reads it.
  int32_t enteringRow_ = 0;
  int32_t centreRow_ = 0;
  int32_t leavingRow_ = 0;
  int32_t outputRow_ = 0;
};

}  // namespace

void GainPassScalar(const uint16_t* intermediateData, uint8_t* destinationData, int32_t columns,
                    int32_t intermediateStride, int32_t destinationStride, int32_t primeSamples,
                    int32_t leadEnterCentreSteps, int32_t enterRun, int32_t enterCentreRun, int32_t middleRun,
                    int32_t centreLeaveRun, int32_t leaveRun, int32_t gain, uint32_t* scratch) {
  ColumnSweep sweep(intermediateData, intermediateStride, destinationData, destinationStride, columns, gain, scratch);
  WalkNormalPlan(sweep, primeSamples, leadEnterCentreSteps, enterRun, enterCentreRun, middleRun, centreLeaveRun,
                 leaveRun);
}

void GainPassWideScalar(const uint16_t* intermediateData, uint8_t* destinationData, int32_t columns,
                        int32_t intermediateStride, int32_t destinationStride, int32_t primeSamples,
                        int32_t primeCoastSteps, int32_t leadEnterCentreSteps, int32_t leadCentreSteps,
                        int32_t leadCoastSteps, int32_t enterRun, int32_t enterCentreRun, int32_t coastRunBefore,
                        int32_t middleRun, int32_t coastRunAfter, int32_t centreLeaveRun, int32_t leaveRun,
                        int32_t gain, uint32_t* scratch) {
  ColumnSweep sweep(intermediateData, intermediateStride, destinationData, destinationStride, columns, gain, scratch);
  WalkWidePlan(sweep, primeSamples, primeCoastSteps, leadEnterCentreSteps, leadCentreSteps, leadCoastSteps, enterRun,
               enterCentreRun, coastRunBefore, middleRun, coastRunAfter, centreLeaveRun, leaveRun);
}

void GainPass(const uint16_t* intermediateData, uint8_t* destinationData, int32_t columns, int32_t intermediateStride,
              int32_t destinationStride, int32_t primeSamples, int32_t leadEnterCentreSteps, int32_t enterRun,
              int32_t enterCentreRun, int32_t middleRun, int32_t centreLeaveRun, int32_t leaveRun, int32_t gain,
              uint32_t* scratch) {
  GainPassScalar(intermediateData, destinationData, columns, intermediateStride, destinationStride, primeSamples,
                 leadEnterCentreSteps, enterRun, enterCentreRun, middleRun, centreLeaveRun, leaveRun, gain, scratch);
}

void GainPassWide(const uint16_t* intermediateData, uint8_t* destinationData, int32_t columns,
                  int32_t intermediateStride, int32_t destinationStride, int32_t primeSamples,
                  int32_t primeCoastSteps, int32_t leadEnterCentreSteps, int32_t leadCentreSteps,
                  int32_t leadCoastSteps, int32_t enterRun, int32_t enterCentreRun, int32_t coastRunBefore,
                  int32_t middleRun, int32_t coastRunAfter, int32_t centreLeaveRun, int32_t leaveRun, int32_t gain,
                  uint32_t* scratch) {
  GainPassWideScalar(intermediateData, destinationData, columns, intermediateStride, destinationStride, primeSamples,
                     primeCoastSteps, leadEnterCentreSteps, leadCentreSteps, leadCoastSteps, enterRun,
                     enterCentreRun, coastRunBefore, middleRun, coastRunAfter, centreLeaveRun, leaveRun, gain,
                     scratch);
}

}  // namespace lls
