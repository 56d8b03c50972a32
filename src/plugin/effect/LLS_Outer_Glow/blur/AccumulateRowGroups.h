// The accumulating pass on vectors, shared by the files of each instruction set: sixteen rows at once,
// one row in each lane, so that every step along the rows advances sixteen independent running sums.
//
// Rows enter the lanes through a ring of transposed samples. A tile of positions of the sixteen rows is
// loaded and transposed, so that one 16-byte slot of the ring holds one position of all sixteen rows.
// The entering, centre and leaving taps read slots of the ring; the 8.8 results of sixteen output
// positions are transposed back and stored as sixteen row pieces of sixteen samples. The run
// structure is the scalar pass's (LineWalk.h): a run only pauses at the tile edges, where a tile is
// loaded or stored, and no sample asks where it lies.
//
// A group with fewer than sixteen rows (the last one of a plane) repeats its last row in the spare
// lanes and stores only its own rows.
//
// Nothing here names an instruction set: the byte loads, the stores around the caches and their
// fence come with each instruction set's `Lanes` policy.
//
// Everything here lies in an anonymous namespace on purpose: each instruction set's file compiles its
// own copy, so the linker cannot merge an inline function built for one instruction set into another's.
// The per-step kernels are always inlined into the loops that run them (VectorPasses.h says why).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blur/AccumulatePass.h"
#include "blur/FixedPoint.h"
#include "blur/LineWalk.h"
#include "blur/TentParameters.h"
#include "blur/VectorDivider.h"

namespace lls {
namespace {

inline constexpr int32_t kGroupRows = kVectorGroupRows;  // rows in flight (AccumulatePass.h)
inline constexpr int32_t kTile = 16;        // output positions staged before they are stored
inline constexpr int32_t kRingSlots = 256;  // positions the ring holds, a power of two
inline constexpr int32_t kMaxFill = 32;     // the widest tile of positions an instruction set loads at once
// The ring must hold every position from the leaving tap to the end of the entering tap's tile: the
// taps lie at most 2r apart, and a tile is loaded at the latest when the entering tap reaches its
// first position, at the earliest (the steady run's fill ahead) kTile − 1 positions before.
static_assert(2 * kMaxRadius + kTile + kMaxFill <= kRingSlots, "the ring must span the tent and one loaded tile");

// The sums stay far inside a signed 32-bit lane, prescaled too (VectorDivider.h): T · 2^p ≤ 637500 · 2^7.
static_assert(int64_t{kSampleMax} * kMaxRadius * kMaxRadius << kMaxVectorPrescale <= INT32_MAX,
              "the largest prescaled tent sum must fit a signed 32-bit lane");

// The sums go to the divider as they are, with no hold at 255·r·r first. Every sum divided is a
// whole tent sum at an output, T = Σ w(k)·s(k) with weights w(k) ≥ 0 summing to r·r and samples
// s(k) ≤ 255 (a tap outside the source adds nothing), so T ≤ 255·r·r: the range in which the vector
// divider is exact (VectorDivider.h), and the quotient is at most 256·255 = 65280, which the 16-bit
// samples hold. Coast steps and prescaling wrap nothing on the way (the assertion above). A hold would
// guard only sums that no plan forms, at two instructions a step on AVX2 and sixteen on SSE2.
static_assert((int64_t{kSampleMax} * kMaxRadius * kMaxRadius << kFixed8FractionBits) / (kMaxRadius * kMaxRadius) ==
                  kIntermediateMax,
              "the largest tent sum's quotient must be the 8.8 maximum, which the 16-bit samples hold");

inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

inline constexpr ptrdiff_t kPixelBytes = 4;  // an alpha-first pixel of the glow mask's frame rows

// Sixteen rows of sixteen bytes into sixteen positions of sixteen bytes: out[j] byte i = row i byte j.
// Four rounds of interleaving, each doubling the run of bytes that belong to one position. The
// interleaves never cross 16-byte slices (`Ops::Interleave<bits, upper>`), so a `Vector` of two
// slices holds a second tile in its upper one.
template <class Vector, class Ops>
[[gnu::always_inline]] inline void TransposeBytes16x16(Vector (&x)[kGroupRows]) {
  Vector a[16];
  for (int k = 0; k < 8; ++k) {  // rows 2k, 2k+1: words of positions 0 ... 7, then 8 ... 15
    a[2 * k] = Ops::template Interleave<8, false>(x[2 * k], x[2 * k + 1]);
    a[2 * k + 1] = Ops::template Interleave<8, true>(x[2 * k], x[2 * k + 1]);
  }
  Vector b[16];
  for (int q = 0; q < 4; ++q) {  // rows 4q ... 4q+3: dwords of positions 0-3, 4-7, 8-11, 12-15
    b[4 * q] = Ops::template Interleave<16, false>(a[4 * q], a[4 * q + 2]);
    b[4 * q + 1] = Ops::template Interleave<16, true>(a[4 * q], a[4 * q + 2]);
    b[4 * q + 2] = Ops::template Interleave<16, false>(a[4 * q + 1], a[4 * q + 3]);
    b[4 * q + 3] = Ops::template Interleave<16, true>(a[4 * q + 1], a[4 * q + 3]);
  }
  Vector c[16];
  for (int h = 0; h < 2; ++h) {  // rows 8h ... 8h+7: c[8h + m] holds positions 2m and 2m+1
    for (int t = 0; t < 4; ++t) {
      c[8 * h + 2 * t] = Ops::template Interleave<32, false>(b[8 * h + t], b[8 * h + 4 + t]);
      c[8 * h + 2 * t + 1] = Ops::template Interleave<32, true>(b[8 * h + t], b[8 * h + 4 + t]);
    }
  }
  for (int m = 0; m < 8; ++m) {  // all sixteen rows of positions 2m and 2m+1
    x[2 * m] = Ops::template Interleave<64, false>(c[m], c[8 + m]);
    x[2 * m + 1] = Ops::template Interleave<64, true>(c[m], c[8 + m]);
  }
}

// Eight vectors of eight 16-bit samples transposed in place, x[j] sample i becoming x[i] sample j,
// in each 16-byte slice of `Vector`.
template <class Vector, class Ops>
[[gnu::always_inline]] inline void TransposeWords8x8(Vector (&x)[8]) {
  Vector a[8];
  for (int k = 0; k < 4; ++k) {
    a[2 * k] = Ops::template Interleave<16, false>(x[2 * k], x[2 * k + 1]);
    a[2 * k + 1] = Ops::template Interleave<16, true>(x[2 * k], x[2 * k + 1]);
  }
  Vector b[8];
  for (int h = 0; h < 2; ++h) {
    b[4 * h] = Ops::template Interleave<32, false>(a[4 * h], a[4 * h + 2]);
    b[4 * h + 1] = Ops::template Interleave<32, true>(a[4 * h], a[4 * h + 2]);
    b[4 * h + 2] = Ops::template Interleave<32, false>(a[4 * h + 1], a[4 * h + 3]);
    b[4 * h + 3] = Ops::template Interleave<32, true>(a[4 * h + 1], a[4 * h + 3]);
  }
  for (int m = 0; m < 4; ++m) {
    x[2 * m] = Ops::template Interleave<64, false>(b[m], b[4 + m]);
    x[2 * m + 1] = Ops::template Interleave<64, true>(b[m], b[4 + m]);
  }
}

// The window of one group of rows. `Lanes` is the instruction set's arithmetic on the sixteen lanes:
//   Lanes::Divider             the VectorDivider in vector form
//   Lanes::State               the sixteen slopes and sums, zero when made
//   Lanes::Step<kTaps>(s, e, c, l, divider)   one step; e, c, l are the taps' ring slots (read only if
//                              in kTaps)
//   Lanes::Coast(s, steps, divider)   `steps` steps with no tap inside
//   Lanes::Emit(s, divider, staging, p)  the sixteen 8.8 samples of the staging tile's position p, held
//                              to 65280, in the instruction set's own order within the tile
//   Lanes::kFill, Lanes::Fill(rows, offset, slots)   transposes kFill positions (16 or 32) of the
//                              sixteen rows, from `offset` on in each, into kFill slots
//   Lanes::StoreTile(staging, rows, storedRows, offset, count, stream)  transposes the staged kTile
//                              outputs back and stores samples 0 ... count − 1 of rows 0 ... storedRows − 1,
//                              a whole tile with non-temporal stores when `stream` is set
//   Lanes::kStreamAlignment    the row alignment that non-temporal stores want
//   Lanes::kStepsPerIteration  1 or 2: steps in one iteration of a batch's loop, as compiles best
//   Lanes::Fence()             orders the non-temporal stores before anything that follows
//   Lanes::FillFromPixels<kPrefetch>(rows, offset, slots)  as Fill, from rows of 4-byte pixels whose
//                              first byte is the sample, `offset` in bytes (kFromPixels only); with
//                              kPrefetch each row is also fetched ahead (AccumulatePlanes::prefetchSource)
// With kFromPixels the source rows are rows of alpha-first 4-byte pixels, whose first bytes are read;
// with kPrefetch as well, each tile's rows are fetched ahead of its loads.
template <class Lanes, bool kFromPixels = false, bool kPrefetch = false>
class RowGroupWindow {
 public:
  // `readable` is the number of samples of each row that the taps read (the entering tap's steps);
  // `stream` says whether whole tiles go out with non-temporal stores (every row start 16-byte aligned).
  RowGroupWindow(const uint8_t* const (&sourceRows)[kGroupRows], uint16_t* const (&intermediateRows)[kGroupRows],
                 int32_t storedRows, int32_t readable, bool stream, const typename Lanes::Divider& divider)
      : storedRows_(storedRows), readable_(readable), stream_(stream), divider_(divider) {
    for (int32_t i = 0; i < kGroupRows; ++i) {
      sourceRows_[i] = sourceRows[i];
      intermediateRows_[i] = intermediateRows[i];
    }
  }

  template <unsigned kTaps>
  void Lead(int32_t steps) {
    Walk<kTaps, false>(steps);
  }

  template <unsigned kTaps>
  void Run(int32_t steps) {
    Walk<kTaps, true>(steps);
  }

  // The steady run, after the steps up to the next staging tile edge, goes in whole tiles: the ring
  // is filled ahead whenever fewer than kTile loaded positions are left, so that a tile's sixteen
  // steps are one batch with no sizing, and the batches are half as many as when a batch also ends
  // where a loaded tile does. Every steady step reads the entering tap, so the positions a fill
  // needs are readable, and after it at least kTile lie ahead of the entering tap.
  void RunSteady(int32_t steps) {
    constexpr unsigned kAllTaps = kEnteringTap | kCentreTap | kLeavingTap;
    const int32_t head = Min(AtLeastZero(steps), (kTile - staged_) % kTile);
    Walk<kAllTaps, true>(head);
    steps -= head;
    for (; steps >= kTile; steps -= kTile) {
      if (filled_ - entering_ < kTile) {
        Fill();
      }
      Batch<kAllTaps, true, true>(kTile);
      Flush();
    }
    Walk<kAllTaps, true>(steps);
  }

  void Coast(int32_t steps) { Lanes::Coast(state_, steps, divider_); }

  // Stores the outputs of the last, short tile.
  void Finish() {
    if (staged_ > 0) {
      FlushOutOfLine();
    }
  }

 private:
  static_assert(Lanes::kFill <= kMaxFill && Lanes::kFill % kTile == 0 && kRingSlots % Lanes::kFill == 0,
                "loaded tiles must tile the ring");

  // `steps` steps with the taps kTaps, in batches of at most kTile steps that end where the entering
  // tap needs the next loaded tile or the last output of a staging tile has been staged.
  template <unsigned kTaps, bool kEmit>
  void Walk(int32_t steps) {
    while (steps > 0) {
      int32_t batch = Min(steps, kTile);
      if constexpr ((kTaps & kEnteringTap) != 0) {
        if (entering_ == filled_) {
          Fill();
        }
        batch = Min(batch, filled_ - entering_);
      }
      if constexpr (kEmit) {
        batch = Min(batch, kTile - staged_);
      }
      steps -= batch;
      Batch<kTaps, kEmit>(batch);
      if constexpr (kEmit) {
        if (staged_ == kTile) {
          FlushOutOfLine();
        }
      }
    }
  }

  // The steps of one batch, on local copies of the sums, cursors and divider: the vector stores into
  // the staging tile may alias anything, and would otherwise send every member back to memory each
  // step. A batch is at most kTile steps, so each tap walks on through the ring and its mirror without
  // wrapping.
  // A whole tile (kWholeTile) starts at staging position 0 and takes kTile steps, known when compiled.
  template <unsigned kTaps, bool kEmit, bool kWholeTile = false>
  [[gnu::always_inline]] void Batch(int32_t steps) {
    if constexpr (kWholeTile) {
      steps = kTile;
    }
    typename Lanes::State state = state_;
    const typename Lanes::Divider divider = divider_;
    const int32_t firstStaged = kWholeTile ? 0 : staged_;
    // A tap the run does not read points at the ring's start, and is never dereferenced.
    const uint8_t* entering = (kTaps & kEnteringTap) != 0 ? Slot(entering_) : ring_;
    const uint8_t* centre = (kTaps & kCentreTap) != 0 ? Slot(centre_) : ring_;
    const uint8_t* leaving = (kTaps & kLeavingTap) != 0 ? Slot(leaving_) : ring_;
    // Marked in the GNU form: before C++23 the standard form here would mark the lambda's type.
    const auto stepAt = [&](int32_t step) __attribute__((always_inline)) {
      const ptrdiff_t slot = ptrdiff_t{step} * kGroupRows;
      Lanes::template Step<kTaps>(state, entering + slot, centre + slot, leaving + slot, divider);
      if constexpr (kEmit) {
        Lanes::Emit(state, divider, staging_, firstStaged + step);
      }
    };
    int32_t step = 0;
    if constexpr (kWholeTile) {
      // All sixteen steps written out: the sums and cursors then stay in the same registers from
      // step to step, with no copies between them and no loop counter.
      static_assert(kTile == 16, "the unroll count is the tile's steps");
#pragma GCC unroll 16
      for (; step < kTile; ++step) {
        stepAt(step);
      }
    }
    // Two steps an iteration where the instruction set's policy asks for it: with AVX2 the compiler
    // then keeps the sums and tap cursors in registers with fewer copies from one step to the next.
    if constexpr (Lanes::kStepsPerIteration == 2) {
      for (; step + 2 <= steps; step += 2) {
        stepAt(step);
        stepAt(step + 1);
      }
    }
    for (; step < steps; ++step) {
      stepAt(step);
    }
    state_ = state;
    if constexpr ((kTaps & kEnteringTap) != 0) {
      entering_ += steps;
    }
    if constexpr ((kTaps & kCentreTap) != 0) {
      centre_ += steps;
    }
    if constexpr ((kTaps & kLeavingTap) != 0) {
      leaving_ += steps;
    }
    if constexpr (kEmit) {
      staged_ += steps;
    }
  }

  uint8_t* Slot(int32_t position) { return ring_ + ptrdiff_t{position & (kRingSlots - 1)} * kGroupRows; }

  // Turns the next tile of the rows into ring slots. The last tile of a row may be short: it is
  // copied out first, so that nothing past the row's readable samples is read. The first kTile
  // slots of the ring are written again into the mirror after its end.
  void Fill() {
    const int32_t count = Min(Lanes::kFill, readable_ - filled_);
    uint8_t* slots = Slot(filled_);
    if (count == Lanes::kFill) {
      if constexpr (kFromPixels) {
        Lanes::template FillFromPixels<kPrefetch>(sourceRows_, kPixelBytes * ptrdiff_t{filled_}, slots);
      } else {
        Lanes::Fill(sourceRows_, filled_, slots);
      }
    } else {
      const uint8_t* tileRows[kGroupRows];
      alignas(32) uint8_t shortTile[kGroupRows][Lanes::kFill];
      for (int32_t i = 0; i < kGroupRows; ++i) {
        std::memset(shortTile[i], 0, sizeof shortTile[i]);
        if constexpr (kFromPixels) {
          for (int32_t k = 0; k < count; ++k) {
            shortTile[i][k] = sourceRows_[i][kPixelBytes * (ptrdiff_t{filled_} + k)];
          }
        } else {
          std::memcpy(shortTile[i], sourceRows_[i] + filled_, static_cast<size_t>(count));
        }
        tileRows[i] = shortTile[i];
      }
      Lanes::Fill(tileRows, 0, slots);
    }
    if (slots == ring_) {
      std::memcpy(ring_ + kRingSlots * kGroupRows, ring_, kTile * kGroupRows);
    }
    filled_ += count;
  }

  // Stores the staged outputs. The steady run's loop flushes a tile every kTile steps with this
  // inlined; every other run flushes a few tiles a line at most, through FlushOutOfLine, one called
  // copy, so that each of the walk's runs does not carry its own tile transpose.
  [[gnu::always_inline]] void Flush() {
    Lanes::StoreTile(staging_, intermediateRows_, storedRows_, flushed_, staged_, stream_);
    flushed_ += staged_;
    staged_ = 0;
  }

  [[gnu::noinline]] void FlushOutOfLine() { Flush(); }

  // Slot p % kRingSlots holds position p of every row. The mirror after the last slot repeats the
  // first kTile slots, so that a batch starting near the end reads on without wrapping.
  alignas(32) uint8_t ring_[(kRingSlots + kTile) * kGroupRows];
  // The outputs not yet stored: kTile positions of one sample per row each.
  alignas(32) uint16_t staging_[kTile * kGroupRows];
  const uint8_t* sourceRows_[kGroupRows];
  uint16_t* intermediateRows_[kGroupRows];
  const int32_t storedRows_;
  const int32_t readable_;
  const bool stream_;
  const typename Lanes::Divider divider_;
  typename Lanes::State state_;
  // Positions of the next sample each tap reads; like the scalar pass's indices, all start at 0.
  int32_t entering_ = 0;
  int32_t centre_ = 0;
  int32_t leaving_ = 0;
  int32_t filled_ = 0;   // positions turned into the ring so far
  int32_t staged_ = 0;   // outputs waiting in the staging tile
  int32_t flushed_ = 0;  // outputs stored in every row
};

// Runs one walk, wide or normal, over the rows in groups of sixteen. Each walk in a function of
// its own, as each loop nest is compiled best alone.
template <class Lanes, bool kWide, bool kFromPixels, bool kPrefetch>
void AccumulateGroupsOf(const SegmentPlan& plan, const AccumulatePlanes& planes, int32_t divisor) {
  const typename Lanes::Divider lanesDivider(MakeVectorDivider(divisor));
  const int32_t readable = EnteringSteps(plan);
  const ptrdiff_t intermediateRowSamples = planes.intermediateStride >> 1;  // an odd byte stride rounds down
  for (int32_t first = 0; first < planes.rows; first += kGroupRows) {
    const int32_t storedRows = Min(kGroupRows, planes.rows - first);
    const uint8_t* sourceRows[kGroupRows];
    uint16_t* intermediateRows[kGroupRows];
    bool aligned = true;
    for (int32_t i = 0; i < kGroupRows; ++i) {
      const int32_t row = first + Min(i, storedRows - 1);
      sourceRows[i] = planes.source + ptrdiff_t{row} * planes.sourceStride;
      intermediateRows[i] = planes.intermediate + ptrdiff_t{row} * intermediateRowSamples;
      aligned = aligned && reinterpret_cast<uintptr_t>(intermediateRows[i]) % Lanes::kStreamAlignment == 0;
    }
    RowGroupWindow<Lanes, kFromPixels, kPrefetch> window(sourceRows, intermediateRows, storedRows, readable,
                                                         planes.streamStores && aligned, lanesDivider);
    if constexpr (kWide) {
      WalkWidePlan(window, plan);
    } else {
      WalkNormalPlan(window, plan);
    }
    window.Finish();
  }
  if (planes.streamStores) {
    // Non-temporal stores are weakly ordered: they are all complete before the next pass reads the plane.
    Lanes::Fence();
  }
}

// Runs the plan over the rows in groups of sixteen; a divisor the vector divider does not serve is
// the scalar pass's (the driver never hands such a divisor to a vector pass, nor rows of pixels to
// any pass but one that reads them). kPrefetch fetches each tile's rows ahead.
template <class Lanes, bool kFromPixels = false, bool kPrefetch = false>
void AccumulateInRowGroups(const SegmentPlan& plan, const AccumulatePlanes& planes, int32_t divisor) {
  if (!kFromPixels && !IsVectorDivisor(divisor)) {
    AccumulatePassScalar(plan, planes, divisor);
  } else if (plan.wide != 0) {
    AccumulateGroupsOf<Lanes, true, kFromPixels, kPrefetch>(plan, planes, divisor);
  } else {
    AccumulateGroupsOf<Lanes, false, kFromPixels, kPrefetch>(plan, planes, divisor);
  }
}

}  // namespace
}  // namespace lls
