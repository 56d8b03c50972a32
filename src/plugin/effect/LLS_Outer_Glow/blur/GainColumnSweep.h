// The gain pass's walk down the intermediate plane, shared by the scalar pass and its vector
// siblings: the three current rows, the destination row and the scratch, with one row step done
// across all columns by a `Columns` policy (plain C++ in GainPass.cpp, vectors in the SSE2 and AVX2
// files), and the plain step of one column that every policy uses for the columns it does alone.
//
// Everything here lies in an anonymous namespace on purpose: each instruction set's file compiles its
// own copy, so the linker cannot merge an inline function built for one instruction set into another's.
// The per-step kernels are always inlined into the loops that run them (VectorPasses.h says why).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blur/FixedPoint.h"
#include "blur/LineWalk.h"
#include "blur/PassPlanes.h"
#include "blur/TentParameters.h"

namespace lls {
namespace {

// The scratch holds each column's slope and then its sum, column after column (the vector policies
// order them by blocks of columns within the same bytes; see kBlockColumns).
constexpr ptrdiff_t kAccumulatorsPerColumn = 2;

// gain · r·r is about 16 · scale: 20 fraction bits against the scale's 16.
constexpr int64_t kGainPerScale = int64_t{1} << (kGainFractionBits - kFixed16FractionBits);

// Drop the 8.8 fraction, apply the gain, round half up at 20 fraction bits, hold to 255. Bounds, r ≤ 50, ≤ 600 %:
//   sum = V ≤ 65280·r·r ≤ 163200000 < 2^31, so sum >> 8 ≤ 255·r·r; gain ≤ 16·S / (r·r) + 1/2 with S ≤ 458752;
//   (sum >> 8) · gain ≤ 255·16·458752 + 255·r·r / 2 = 1872026910, and with the half added still below 2^31.
// The product and the half are formed in unsigned 32-bit arithmetic, which wraps as the vector lanes do.
static_assert(int64_t{kIntermediateMax} * kMaxRadius * kMaxRadius <= INT32_MAX,
              "the largest column sum must fit a signed 32-bit word");
static_assert(kSampleMax * kGainPerScale * ScaleFromIntensity(kMaxIntensity) +
                      int64_t{kSampleMax} * kMaxRadius * kMaxRadius / 2 + kGainRoundingHalf <=
                  INT32_MAX,
              "the largest emit product, rounding half included, must fit a signed 32-bit word");
inline uint8_t EmitSample(uint32_t sum, int32_t gain) {
  const int32_t whole = static_cast<int32_t>(sum) >> kFixed8FractionBits;
  const uint32_t rounded = static_cast<uint32_t>(whole) * static_cast<uint32_t>(gain) + uint32_t{kGainRoundingHalf};
  const int32_t value = static_cast<int32_t>(rounded) >> kGainFractionBits;
  return static_cast<uint8_t>(value < kSampleMax ? value : kSampleMax);
}

// One column's step, in 32-bit wrap-around arithmetic: slope gains the inside taps, sum gains slope.
// `pair` holds the column's slope and then its sum. Column j's sample is byte kOutputBytes · j of the
// output row: 1 for rows of samples, 4 for rows of alpha-first pixels.
template <unsigned kTaps, bool kEmit, ptrdiff_t kOutputBytes = 1>
inline void StepColumn(const uint16_t* entering, const uint16_t* centre, const uint16_t* leaving, uint8_t* output,
                       ptrdiff_t j, uint32_t* pair, int32_t gain) {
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
    output[kOutputBytes * j] = EmitSample(sum, gain);
  }
}

// The rows a step reads and writes; a pointer is null where the step does not use that row.
struct RowStep {
  const uint16_t* entering;
  const uint16_t* centre;
  const uint16_t* leaving;
  uint8_t* output;
  bool stream;  // the output row may go out with non-temporal stores: the pass streams, and it is aligned
};

// All columns of the plane in flight: the three current intermediate rows (by index, so that no
// pointer is formed to a row that does not exist), the next destination row and the accumulators.
// Rows are taken from the planes' rings; where the planes come with a feed, each intermediate row is
// asked for before it is first read and each destination row is handed on once it is written.
// `Columns` has
//   Columns::Step<kTaps, kEmit, kSteady>(rows, columns, gain, scratch)  one step across all columns
//   Columns::StepPair<kTaps, kEmit, kSteady>(first, second, columns, gain, scratch)  two steps across all columns
//   Columns::Coast(columns, times, scratch)   `times` coast steps for every column
//   Columns::Finish(streamed)                 after the last step
//   Columns::kStreamAlignment                 the output row alignment that non-temporal stores want
//   Columns::kPairsEveryRun                   whether the runs outside the steady one step in pairs too
template <class Columns>
class ColumnSweep {
 public:
  ColumnSweep(const GainPlanes& planes, int32_t gain, uint32_t* scratch)
      : planes_(planes), gain_(gain), scratch_(scratch) {
    std::memset(scratch_, 0, static_cast<size_t>(planes_.columns) * kAccumulatorsPerColumn * sizeof(uint32_t));
  }

  template <unsigned kTaps>
  void Lead(int32_t steps) {
    StepRows<kTaps, false, false>(steps);
  }

  template <unsigned kTaps>
  void Run(int32_t steps) {
    StepRows<kTaps, true, false>(steps);
  }

  void RunSteady(int32_t steps) { StepRows<kEnteringTap | kCentreTap | kLeavingTap, true, true>(steps); }

  // `steps` coast steps for every column in one 32-bit multiplication: `slope` stays, `sum` gains it `steps` times.
  void Coast(int32_t steps) {
    if (steps != 0) {
      Columns::Coast(planes_.columns, static_cast<uint32_t>(steps), scratch_);
    }
  }

 private:
  // Two steps per sweep across the columns, so that each column's accumulators are loaded and stored
  // once for two rows; a last odd step alone. Outside the steady run only where the policy asks.
  template <unsigned kTaps, bool kEmit, bool kSteady>
  void StepRows(int32_t steps) {
    if constexpr (!kSteady && !Columns::kPairsEveryRun) {
      for (; steps > 0; --steps) {
        StepRow<kTaps, kEmit, kSteady>();
      }
      return;
    }
    for (; steps >= 2; steps -= 2) {
      const RowStep first = NextRows<kTaps, kEmit>();
      const RowStep second = NextRows<kTaps, kEmit>();
      Columns::template StepPair<kTaps, kEmit, kSteady>(first, second, planes_.columns, gain_, scratch_);
      if constexpr (kEmit) {
        Written(output_.row() - 2);
        Written(output_.row() - 1);
      }
    }
    if (steps > 0) {
      StepRow<kTaps, kEmit, kSteady>();
    }
  }

  template <unsigned kTaps, bool kEmit, bool kSteady>
  [[gnu::always_inline]] void StepRow() {
    Columns::template Step<kTaps, kEmit, kSteady>(NextRows<kTaps, kEmit>(), planes_.columns, gain_, scratch_);
    if constexpr (kEmit) {
      Written(output_.row() - 1);
    }
  }

  // The rows of the next step, each current row moving on if the step reads it.
  template <unsigned kTaps, bool kEmit>
  [[gnu::always_inline]] RowStep NextRows() {
    RowStep rows{nullptr, nullptr, nullptr, nullptr, false};
    if constexpr ((kTaps & kEnteringTap) != 0) {
      rows.entering = IntermediateRow(entering_);
    }
    if constexpr ((kTaps & kCentreTap) != 0) {
      rows.centre = IntermediateRow(centre_);
    }
    if constexpr ((kTaps & kLeavingTap) != 0) {
      rows.leaving = IntermediateRow(leaving_);
    }
    if constexpr (kEmit) {
      rows.output = output_.Next<uint8_t>(planes_.destination);
      rows.stream =
          planes_.streamStores && reinterpret_cast<uintptr_t>(rows.output) % Columns::kStreamAlignment == 0;
    }
    return rows;
  }

  // The entering row leads the other two, so it is the one that asks the feed for rows.
  [[gnu::always_inline]] const uint16_t* IntermediateRow(RingCursor& cursor) {
    const int32_t row = cursor.row();
    if (row >= readyRows_) {
      readyRows_ = planes_.feed->needRows(planes_.feed->context, row + 1);
    }
    return cursor.Next<const uint16_t>(planes_.intermediate);
  }

  [[gnu::always_inline]] void Written(int32_t row) {
    if (rowWritten_ != nullptr) {
      rowWritten_(planes_.feed->context, row);
    }
  }

  const GainPlanes planes_;
  const int32_t gain_;
  uint32_t* const scratch_;
  // Every current row starts at intermediate row 0 and moves on in each step that reads it.
  RingCursor entering_;
  RingCursor centre_;
  RingCursor leaving_;
  RingCursor output_;
  // Intermediate rows that exist, as the feed last said; without a feed, all of them.
  int32_t readyRows_ = planes_.feed != nullptr ? 0 : INT32_MAX;
  void (*const rowWritten_)(void*, int32_t) = planes_.feed != nullptr ? planes_.feed->rowWritten : nullptr;
};

// Runs one walk, wide or normal, with one `Columns` policy; each walk in a function of its own, as
// each loop nest is compiled best alone.
template <class Columns, bool kWide>
void GainWalkWith(const SegmentPlan& plan, const GainPlanes& planes, uint32_t* scratch) {
  ColumnSweep<Columns> sweep(planes, plan.gain, scratch);
  if constexpr (kWide) {
    WalkWidePlan(sweep, plan);
  } else {
    WalkNormalPlan(sweep, plan);
  }
  Columns::Finish(planes.streamStores);
}

// Runs the plan, wide or normal as its flag says, with one `Columns` policy.
template <class Columns>
void GainWith(const SegmentPlan& plan, const GainPlanes& planes, uint32_t* scratch) {
  if (plan.wide != 0) {
    GainWalkWith<Columns, true>(plan, planes, scratch);
  } else {
    GainWalkWith<Columns, false>(plan, planes, scratch);
  }
}

// The vector policies emit with the packs' saturation in place of the comparison with 255: the same
// bytes for every value from 0 up, which every emit is for a gain that VectorGainFits accepts.

// Vector policies: columns in blocks of kBlockColumns. Block b keeps its slopes in scratch words
// 2·kBlockColumns·b onwards and its sums right after them: the same bytes as the pairs of its columns,
// ordered so that vector loads take the block's slopes and its sums. The columns after the last whole
// block keep their pairs and take plain steps. The pass clears the scratch itself and leaves nothing
// in it for later, so the order within these bytes is its own business.
inline constexpr int32_t kBlockColumns = 16;

// `Block` holds the arithmetic on the kBlockColumns columns from j, whose accumulators lie at `block`:
//   Block::Gain, Block::Accumulators         the gain and the block's slopes and sums in vector form
//   Block::LoadBlock(block), Block::StoreBlock(block, a)
//   Block::Advance<kTaps>(rows, j, a)        one step: slope gains the inside taps, sum gains slope
//   Block::EmitRow<kStream>(output, a, gain) the block's destination samples of one row, streamed or not
//   Block::EmitPixels(pixels, a, gain)       the same samples into the first bytes of the block's
//                                            4-byte pixels, the other bytes kept (kIntoPixels only)
//   Block::Fence()                           orders the non-temporal stores before what follows
//   Block::kStreamAlignment                  the output alignment that non-temporal stores want
//   Block::CoastSteps(a, times)              `times` coast steps
// With kIntoPixels the destination rows are rows of 4-byte pixels whose first byte takes the sample.
template <class Block, bool kIntoPixels = false>
struct BlockColumns {
  static constexpr uintptr_t kStreamAlignment = Block::kStreamAlignment;
  static constexpr bool kPairsEveryRun = true;
  static constexpr ptrdiff_t kOutputBytes = kIntoPixels ? 4 : 1;

  template <bool kStream>
  [[gnu::always_inline]] static void EmitBlock(uint8_t* output, int32_t j,
                                               const typename Block::Accumulators& accumulators,
                                               const typename Block::Gain& gain) {
    if constexpr (kIntoPixels) {
      Block::EmitPixels(output + kOutputBytes * j, accumulators, gain);
    } else {
      Block::template EmitRow<kStream>(output + j, accumulators, gain);
    }
  }

  // The stream test is made once a step, outside the column loop: each block loop is compiled for
  // one kind of store. A pair streams only where both its rows may, which every pair of a plane
  // whose stride keeps the rows' alignment does; the other pairs store through the caches.
  template <unsigned kTaps, bool kEmit, bool kSteady>
  [[gnu::always_inline]] static void Step(const RowStep& rows, int32_t columns, int32_t gain, uint32_t* scratch) {
    if (kEmit && !kIntoPixels && rows.stream) {
      StepBlocks<kTaps, kEmit, true>(rows, columns, gain, scratch);
    } else {
      StepBlocks<kTaps, kEmit, false>(rows, columns, gain, scratch);
    }
  }

  template <unsigned kTaps, bool kEmit, bool kSteady>
  [[gnu::always_inline]] static void StepPair(const RowStep& first, const RowStep& second, int32_t columns,
                                              int32_t gain, uint32_t* scratch) {
    if (kEmit && !kIntoPixels && first.stream && second.stream) {
      StepPairBlocks<kTaps, kEmit, true>(first, second, columns, gain, scratch);
    } else {
      StepPairBlocks<kTaps, kEmit, false>(first, second, columns, gain, scratch);
    }
  }

  template <unsigned kTaps, bool kEmit, bool kStream>
  [[gnu::always_inline]] static void StepBlocks(const RowStep& rows, int32_t columns, int32_t gain, uint32_t* scratch) {
    const typename Block::Gain vectorGain(gain);
    int32_t j = 0;
    for (; j + kBlockColumns <= columns; j += kBlockColumns) {
      uint32_t* block = scratch + ptrdiff_t{j} * kAccumulatorsPerColumn;
      typename Block::Accumulators accumulators = Block::LoadBlock(block);
      Block::template Advance<kTaps>(rows, j, accumulators);
      Block::StoreBlock(block, accumulators);
      if constexpr (kEmit) {
        EmitBlock<kStream>(rows.output, j, accumulators, vectorGain);
      }
    }
    for (; j < columns; ++j) {
      StepColumn<kTaps, kEmit, kOutputBytes>(rows.entering, rows.centre, rows.leaving, rows.output, j,
                                             scratch + ptrdiff_t{j} * kAccumulatorsPerColumn, gain);
    }
  }

  template <unsigned kTaps, bool kEmit, bool kStream>
  [[gnu::always_inline]] static void StepPairBlocks(const RowStep& first, const RowStep& second, int32_t columns,
                                                    int32_t gain, uint32_t* scratch) {
    const typename Block::Gain vectorGain(gain);
    int32_t j = 0;
    // Two blocks an iteration: the loop's cursors and test are paid once for both.
#pragma GCC unroll 2
    for (; j + kBlockColumns <= columns; j += kBlockColumns) {
      uint32_t* block = scratch + ptrdiff_t{j} * kAccumulatorsPerColumn;
      typename Block::Accumulators accumulators = Block::LoadBlock(block);
      Block::template Advance<kTaps>(first, j, accumulators);
      if constexpr (kEmit) {
        EmitBlock<kStream>(first.output, j, accumulators, vectorGain);
      }
      Block::template Advance<kTaps>(second, j, accumulators);
      if constexpr (kEmit) {
        EmitBlock<kStream>(second.output, j, accumulators, vectorGain);
      }
      Block::StoreBlock(block, accumulators);
    }
    for (; j < columns; ++j) {
      uint32_t* pair = scratch + ptrdiff_t{j} * kAccumulatorsPerColumn;
      StepColumn<kTaps, kEmit, kOutputBytes>(first.entering, first.centre, first.leaving, first.output, j, pair,
                                             gain);
      StepColumn<kTaps, kEmit, kOutputBytes>(second.entering, second.centre, second.leaving, second.output, j,
                                             pair, gain);
    }
  }

  // Non-temporal stores are weakly ordered: they are all complete before anyone reads the plane.
  static void Finish(bool streamed) {
    if (streamed) {
      Block::Fence();
    }
  }

  static void Coast(int32_t columns, uint32_t times, uint32_t* scratch) {
    int32_t j = 0;
    for (; j + kBlockColumns <= columns; j += kBlockColumns) {
      uint32_t* block = scratch + ptrdiff_t{j} * kAccumulatorsPerColumn;
      typename Block::Accumulators accumulators = Block::LoadBlock(block);
      Block::CoastSteps(accumulators, times);
      Block::StoreBlock(block, accumulators);
    }
    for (; j < columns; ++j) {
      uint32_t* pair = scratch + ptrdiff_t{j} * kAccumulatorsPerColumn;
      pair[1] += pair[0] * times;
    }
  }
};

}  // namespace
}  // namespace lls
