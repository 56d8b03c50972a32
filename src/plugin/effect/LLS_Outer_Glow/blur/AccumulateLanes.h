// The accumulating pass's arithmetic on sixteen rows in lanes (the `Lanes` of RowGroupWindow in
// AccumulateRowGroups.h), written once over an instruction set's lane operations `V` (LanesSse2.h,
// LanesAvx2.h): the running sums, the divider, and the transposes into and out of the ring.
//
// In an anonymous namespace, as AccumulateRowGroups.h is: each level's file compiles its own copy.
// Its kernels are always inlined into the loops that run them (VectorPasses.h says why).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blur/AccumulateRowGroups.h"
#include "blur/StreamingStores.h"
#include "blur/VectorDivider.h"

namespace lls {
namespace {

// Sixteen rows in lanes. Slopes are kSlopeVectors vectors of 16-bit lanes, row i in lane i of them all
// (|slope| ≤ 255·r ≤ 12750 fits). Sums are twice as many vectors of 32-bit lanes: for each slope vector
// the sums of its even rows and of its odd rows, each times 2^p (VectorDivider.h), so that one
// multiply-add widens and scales the slopes of its rows.
template <class V>
struct RowGroupLanes {
  using Vector = typename V::Vector;
  static constexpr size_t kSlopeVectors = size_t{kGroupRows} / V::kWords;
  // The odd rows' quotients go to the upper 16 bits of the even rows' 32-bit lanes.
  static constexpr int kOddRowShift = 16;

  struct Divider {
    explicit Divider(const VectorDivider& divider)
        : multiplier(V::Broadcast32(static_cast<int32_t>(divider.multiplier))),
          evenRows(V::Broadcast32(1 << divider.prescale)),
          oddRows(V::Broadcast32((1 << divider.prescale) << kOddRowShift)) {}
    Vector multiplier;  // M in every 32-bit lane
    Vector evenRows;    // 16-bit pairs (2^p, 0): a multiply-add takes the even row of each pair, scaled
    Vector oddRows;     // 16-bit pairs (0, 2^p): the odd row
  };

  struct State {
    State() {
      for (size_t h = 0; h < kSlopeVectors; ++h) {
        slope[h] = V::Zero();
        sum[2 * h] = V::Zero();
        sum[2 * h + 1] = V::Zero();
      }
    }
    Vector slope[kSlopeVectors];    // rows V::kWords · h on in slope[h]
    Vector sum[2 * kSlopeVectors];  // sum[2h]: the even rows of slope[h], sum[2h + 1] the odd ones
  };

  template <unsigned kTaps>
  [[gnu::always_inline]] static void Step(State& state, const uint8_t* entering, const uint8_t* centre,
                                          const uint8_t* leaving, const Divider& divider) {
    if constexpr (kTaps != kNoTap) {
      Vector change[kSlopeVectors];
      for (Vector& words : change) {
        words = V::Zero();
      }
      if constexpr ((kTaps & kEnteringTap) != 0) {
        V::Widen8To16(entering, change);
      }
      if constexpr ((kTaps & kCentreTap) != 0) {
        Vector samples[kSlopeVectors];
        V::Widen8To16(centre, samples);
        for (size_t h = 0; h < kSlopeVectors; ++h) {
          change[h] = V::Sub16(change[h], V::Add16(samples[h], samples[h]));
        }
      }
      if constexpr ((kTaps & kLeavingTap) != 0) {
        Vector samples[kSlopeVectors];
        V::Widen8To16(leaving, samples);
        for (size_t h = 0; h < kSlopeVectors; ++h) {
          change[h] = V::Add16(change[h], samples[h]);
        }
      }
      for (size_t h = 0; h < kSlopeVectors; ++h) {
        state.slope[h] = V::Add16(state.slope[h], change[h]);
      }
    }
    for (size_t h = 0; h < kSlopeVectors; ++h) {
      state.sum[2 * h] = V::Add32(state.sum[2 * h], V::MulAdd16(state.slope[h], divider.evenRows));
      state.sum[2 * h + 1] = V::Add32(state.sum[2 * h + 1], V::MulAdd16(state.slope[h], divider.oddRows));
    }
  }

  // `steps` coast steps: every sum gains its slope that many times, in 32-bit wrap-around arithmetic.
  [[gnu::always_inline]] static void Coast(State& state, int32_t steps, const Divider& divider) {
    const Vector times = V::Broadcast32(steps);
    for (size_t h = 0; h < kSlopeVectors; ++h) {
      state.sum[2 * h] =
          V::Add32(state.sum[2 * h], V::MulLow32ByCommon(V::MulAdd16(state.slope[h], divider.evenRows), times));
      state.sum[2 * h + 1] =
          V::Add32(state.sum[2 * h + 1], V::MulLow32ByCommon(V::MulAdd16(state.slope[h], divider.oddRows), times));
    }
  }

  // The upper halves of sum · M are the quotients. No hold: every sum is a whole tent sum (the bound
  // beside the divider's in AccumulateRowGroups.h), and every quotient is at most 65280, so the odd
  // rows' fit the upper halves of the even rows' 32-bit lanes, which puts the rows in order.
  // Staging order (StoreTile): position p's sixteen rows at p · 16, one store per slope vector.
  [[gnu::always_inline]] static void Emit(const State& state, const Divider& divider, uint16_t* staging,
                                          int32_t position) {
    uint16_t* samples = staging + ptrdiff_t{position} * kGroupRows;
    for (size_t h = 0; h < kSlopeVectors; ++h) {
      const Vector even = V::MulHigh32ByCommon(state.sum[2 * h], divider.multiplier);
      const Vector odd = V::MulHigh32ByCommon(state.sum[2 * h + 1], divider.multiplier);
      V::Store(samples + V::kWords * h, V::Or(even, V::template ShiftLeft32<kOddRowShift>(odd)));
    }
  }

  // A tile of sixteen positions in each slice at once.
  static constexpr int32_t kFill = kTile * V::kSlices;
  static constexpr uintptr_t kStreamAlignment = V::kStreamAlignment;
  static constexpr int32_t kStepsPerIteration = V::kStepsPerIteration;
  static void Fence() { V::Fence(); }

  // Slice s of x[j] after the transpose is position 16s + j, stored as its slot.
  [[gnu::always_inline]] static void Fill(const uint8_t* const (&rows)[kGroupRows], ptrdiff_t offset, uint8_t* slots) {
    Vector x[kGroupRows];
    for (int32_t i = 0; i < kGroupRows; ++i) {
      x[i] = V::Load(rows[i] + offset);
    }
    TransposeBytes16x16<Vector, V>(x);
    for (int32_t j = 0; j < kGroupRows; ++j) {
      V::StoreSlices(slots + j * kGroupRows, kTile * kGroupRows, x[j]);
    }
  }

  // Fill from rows of alpha-first pixels, a vector of positions at a time: the alpha bytes of four
  // rows' pixels are gathered into one 32-bit lane per position (row 4g + i in byte i, by shifts and
  // byte merges; four positions a slice). A 4 × 4 transpose of 32-bit lanes across the four groups
  // of four rows then gives each position's sixteen rows in a slice, stored as its slot. The groups
  // go through a small buffer, so that each row's pointer is read once.
  // kPrefetch: the cache lines kPrefetchAheadBytes past the tile's bytes of each row are fetched too.
  // Their addresses are formed as integers: past a row's end they may lie outside every object, and a
  // prefetch never faults.
  template <bool kPrefetch>
  [[gnu::always_inline]] static void FillFromPixels(const uint8_t* const (&rows)[kGroupRows], ptrdiff_t offset,
                                                    uint8_t* slots) {
    constexpr int32_t kPositionsPerSlice = 4;
    constexpr int32_t kPositionsPerLoad = kPositionsPerSlice * V::kSlices;
    constexpr size_t kBlocks = static_cast<size_t>(kFill / kPositionsPerLoad);
    static_assert(kFill * kPixelBytes % kCacheLineBytes == 0, "a tile's pixels are whole cache lines of each row");
    constexpr uintptr_t kTileLines = kFill * kPixelBytes / kCacheLineBytes;
    Vector grouped[kBlocks][4];  // block b's positions of rows 4g ... 4g + 3, one position a 32-bit lane
    for (int32_t g = 0; g < 4; ++g) {
      const uint8_t* groupRows[4] = {rows[4 * g] + offset, rows[4 * g + 1] + offset, rows[4 * g + 2] + offset,
                                     rows[4 * g + 3] + offset};
      if constexpr (kPrefetch) {
        for (int32_t i = 0; i < 4; ++i) {
          const uintptr_t ahead = reinterpret_cast<uintptr_t>(groupRows[i]) + kPrefetchAheadBytes;
          for (uintptr_t line = 0; line < kTileLines; ++line) {
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + line * kCacheLineBytes), 0, 3);
          }
        }
      }
      for (size_t b = 0; b < kBlocks; ++b) {
        Vector pixels[4];
        for (int32_t i = 0; i < 4; ++i) {
          pixels[i] = V::Load(groupRows[i] + sizeof(Vector) * b);
        }
        // Bytes 0 and 1 of each lane: the alpha of the first and second row, then of the third and fourth.
        const Vector rows01 = V::MergeLowByte(pixels[0], V::template ShiftLeft32<8>(pixels[1]));
        const Vector rows23 = V::MergeLowByte(pixels[2], V::template ShiftLeft32<8>(pixels[3]));
        grouped[b][g] = V::MergeLowWord(rows01, V::template ShiftLeft32<16>(rows23));
      }
    }
    for (size_t b = 0; b < kBlocks; ++b) {
      const Vector* groups = grouped[b];
      const Vector upper01 = V::template Interleave<32, false>(groups[0], groups[1]);  // positions 0, 1: rows 0-7
      const Vector upper23 = V::template Interleave<32, true>(groups[0], groups[1]);   // positions 2, 3: rows 0-7
      const Vector lower01 = V::template Interleave<32, false>(groups[2], groups[3]);  // positions 0, 1: rows 8-15
      const Vector lower23 = V::template Interleave<32, true>(groups[2], groups[3]);   // positions 2, 3: rows 8-15
      const Vector positions[4] = {
          V::template Interleave<64, false>(upper01, lower01), V::template Interleave<64, true>(upper01, lower01),
          V::template Interleave<64, false>(upper23, lower23), V::template Interleave<64, true>(upper23, lower23)};
      for (int32_t k = 0; k < 4; ++k) {  // slice s is position kPositionsPerLoad · b + 4s + k
        const size_t position = static_cast<size_t>(kPositionsPerLoad) * b + static_cast<size_t>(k);
        V::StoreSlices(slots + position * kGroupRows, kPositionsPerSlice * kGroupRows, positions[k]);
      }
    }
  }

  // The staged tile transposed back, in 8 × 8 transposes of 16-bit samples within each slice: slice s of
  // pieces[half][part][k] is position 8 · (kSlices · part + s) + k of rows 8 · half ... 8 · half + 7,
  // and after the transposes pieces[half][part][k] holds row 8 · half + k's positions from
  // 8 · kSlices · part on. The staging tile is read as the whole vectors that Emit stored, so that the
  // compiler can keep them in registers, and the pieces joined from their slices. A whole tile of all
  // sixteen rows, the usual case, is stored without a test per row.
  [[gnu::always_inline]] static void StoreTile(const uint16_t* staging, uint16_t* const (&rows)[kGroupRows],
                                               int32_t storedRows, int32_t offset, int32_t count, bool stream) {
    Vector staged[kStagedVectors];
    for (size_t v = 0; v < kStagedVectors; ++v) {
      staged[v] = V::Load(staging + V::kWords * v);
    }
    Vector pieces[2][kRowParts][8];
    JoinHalf<0>(staged, pieces[0]);
    JoinHalf<1>(staged, pieces[1]);
    if (count == kTile && storedRows == kGroupRows) {
      for (int32_t i = 0; i < kGroupRows; ++i) {
        stream ? StoreRow<true>(rows[i] + offset, pieces, Row(i)) : StoreRow<false>(rows[i] + offset, pieces, Row(i));
      }
      return;
    }
    for (int32_t i = 0; i < storedRows; ++i) {
      uint16_t* to = rows[i] + offset;
      if (count < kTile) {
        alignas(32) uint16_t row[kTile];
        StoreRow<false>(row, pieces, Row(i));
        std::memcpy(to, row, static_cast<size_t>(count) * sizeof(uint16_t));
      } else {
        stream ? StoreRow<true>(to, pieces, Row(i)) : StoreRow<false>(to, pieces, Row(i));
      }
    }
  }

 private:
  // A row of the tile is kRowParts vectors of samples.
  static constexpr size_t kRowParts = size_t{kTile} / V::kWords;

  // The staging tile in vectors; its 16-byte slice 2p + h holds rows 8h ... 8h + 7 of position p.
  static constexpr size_t kStagedVectors = size_t{kTile} * kGroupRows * sizeof(uint16_t) / sizeof(Vector);
  static_assert(V::kSlices <= 2, "slice 2p + h of the staging tile is slice h % kSlices of its vector");

  static size_t Row(int32_t row) { return static_cast<size_t>(row); }

  // The pieces of rows 8 · kHalf ... 8 · kHalf + 7 (StoreTile), transposed.
  template <size_t kHalf>
  [[gnu::always_inline]] static void JoinHalf(const Vector (&staged)[kStagedVectors], Vector (&pieces)[kRowParts][8]) {
    for (size_t part = 0; part < kRowParts; ++part) {
      for (size_t k = 0; k < 8; ++k) {
        Vector sources[V::kSlices];
        for (size_t s = 0; s < size_t{V::kSlices}; ++s) {
          const size_t slice = 2 * (8 * (V::kSlices * part + s) + k) + kHalf;
          sources[s] = staged[slice / V::kSlices];
        }
        pieces[part][k] = V::template SliceOfEach<kHalf % V::kSlices>(sources);
      }
      TransposeWords8x8<Vector, V>(pieces[part]);
    }
  }

  template <bool kStream>
  [[gnu::always_inline]] static void StoreRow(uint16_t* to, const Vector (&pieces)[2][kRowParts][8], size_t row) {
    for (size_t part = 0; part < kRowParts; ++part) {
      const Vector samples = pieces[row / 8][part][row % 8];
      if constexpr (kStream) {
        V::Stream(to + V::kWords * part, samples);
      } else {
        V::Store(to + V::kWords * part, samples);
      }
    }
  }
};

}  // namespace
}  // namespace lls
