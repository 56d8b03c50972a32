// The AVX2 lanes of the accumulating pass (AccumulateRowGroups.h), for the two files that instantiate
// its walk: AccumulatePassAvx2.cpp (rows of samples) and AccumulatePassAvx2Pixels.cpp (rows of
// alpha-first pixels). Each file compiles its own copy, so that the compiler weighs the inlining of
// each walk alone. Included only by files built with -mavx2.
#pragma once

// Elsewhere the header is empty, so that it still compiles alone on any target.
#if defined(__AVX2__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "blur/AccumulateRowGroups.h"
#include "blur/StreamingStores.h"
#include "blur/X86Bytes.h"

namespace lls {
namespace {

// The interleaving operations on 256-bit vectors, each within its two 128-bit halves.
struct Avx2Interleave {
  static __m256i UnpackLow8(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
  static __m256i UnpackHigh8(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
  static __m256i UnpackLow16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
  static __m256i UnpackHigh16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
  static __m256i UnpackLow32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
  static __m256i UnpackHigh32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
  static __m256i UnpackLow64(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
  static __m256i UnpackHigh64(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }
};

// Sixteen rows in lanes. Slopes are one vector of 16-bit lanes, row i in lane i (|slope| ≤ 255·r ≤
// 12750 fits). Sums are two vectors of 32-bit lanes, the even rows' and the odd rows', each times
// 2^p (VectorDivider.h): one multiply-add per vector widens and scales the slopes of its rows.
struct Avx2Lanes {
  struct Divider {
    explicit Divider(const VectorDivider& divider)
        : multiplier(_mm256_set1_epi32(static_cast<int32_t>(divider.multiplier))),
          evenRows(_mm256_set1_epi32(1 << divider.prescale)),
          oddRows(_mm256_set1_epi32((1 << divider.prescale) << 16)) {}
    __m256i multiplier;  // M in every 32-bit lane
    __m256i evenRows;    // 16-bit pairs (2^p, 0): a multiply-add takes the even row of each pair, scaled
    __m256i oddRows;     // 16-bit pairs (0, 2^p): the odd row
  };

  struct State {
    __m256i slope = _mm256_setzero_si256();    // rows 0-15
    __m256i evenSum = _mm256_setzero_si256();  // rows 0, 2, ..., 14, times 2^p
    __m256i oddSum = _mm256_setzero_si256();   // rows 1, 3, ..., 15, times 2^p
  };

  template <unsigned kTaps>
  static void Step(State& state, const uint8_t* entering, const uint8_t* centre, const uint8_t* leaving,
                   const Divider& divider) {
    if constexpr (kTaps != kNoTap) {
      __m256i change = _mm256_setzero_si256();
      if constexpr ((kTaps & kEnteringTap) != 0) {
        change = Widen(entering);
      }
      if constexpr ((kTaps & kCentreTap) != 0) {
        const __m256i samples = Widen(centre);
        change = _mm256_sub_epi16(change, _mm256_add_epi16(samples, samples));
      }
      if constexpr ((kTaps & kLeavingTap) != 0) {
        change = _mm256_add_epi16(change, Widen(leaving));
      }
      state.slope = _mm256_add_epi16(state.slope, change);
    }
    state.evenSum = _mm256_add_epi32(state.evenSum, _mm256_madd_epi16(state.slope, divider.evenRows));
    state.oddSum = _mm256_add_epi32(state.oddSum, _mm256_madd_epi16(state.slope, divider.oddRows));
  }

  // `steps` coast steps: every sum gains its slope that many times, in 32-bit wrap-around arithmetic.
  static void Coast(State& state, int32_t steps, const Divider& divider) {
    const __m256i times = _mm256_set1_epi32(steps);
    state.evenSum =
        _mm256_add_epi32(state.evenSum, _mm256_mullo_epi32(_mm256_madd_epi16(state.slope, divider.evenRows), times));
    state.oddSum =
        _mm256_add_epi32(state.oddSum, _mm256_mullo_epi32(_mm256_madd_epi16(state.slope, divider.oddRows), times));
  }

  // Every quotient is at most 65280: the odd rows' go into the upper halves of the even rows'
  // 32-bit lanes, which puts all sixteen in row order. Staging order (StoreTile): position p's
  // sixteen rows in the aligned 32 bytes at p · 16, one store a step.
  static void Emit(const State& state, const Divider& divider, uint16_t* staging, int32_t position) {
    const __m256i even = Quotients(state.evenSum, divider);
    const __m256i odd = Quotients(state.oddSum, divider);
    const __m256i samples = _mm256_or_si256(even, _mm256_slli_epi32(odd, 16));
    _mm256_store_si256(static_cast<__m256i*>(static_cast<void*>(staging + ptrdiff_t{position} * kGroupRows)),
                       samples);
  }

  // Two tiles of sixteen positions at once, one in each 128-bit half.
  static constexpr int32_t kFill = 32;
  static constexpr uintptr_t kStreamAlignment = kStreamedStoreAlignment;
  static constexpr int32_t kStepsPerIteration = 2;
  static void Fence() { FenceStreamedStores(); }

  static void Fill(const uint8_t* const (&rows)[kGroupRows], ptrdiff_t offset, uint8_t* slots) {
    __m256i x[kGroupRows];
    for (int32_t i = 0; i < kGroupRows; ++i) {
      x[i] = _mm256_loadu_si256(static_cast<const __m256i*>(static_cast<const void*>(rows[i] + offset)));
    }
    TransposeBytes16x16<__m256i, Avx2Interleave>(x);
    for (int32_t j = 0; j < kGroupRows; ++j) {
      StoreBytes(slots + j * kGroupRows, _mm256_castsi256_si128(x[j]));
      StoreBytes(slots + (kGroupRows + j) * kGroupRows, _mm256_extracti128_si256(x[j], 1));
    }
  }

  // Fill from rows of alpha-first pixels, eight positions at a time: the alpha bytes of four rows'
  // pixels are gathered into one 32-bit lane per position (row 4g + i in byte i, by shifts and byte
  // blends; positions 0-3 in the low half, 4-7 in the high half). A 4 × 4 transpose of 32-bit lanes
  // across the four groups of four rows then gives each position's sixteen rows in a half, stored as
  // its slot. The groups go through a small buffer, so that each row's pointer is read once.
  // kPrefetch: the cache lines kPrefetchAheadBytes past the tile's bytes of each row are fetched too.
  // Their addresses are formed as integers: past a row's end they may lie outside every object, and a
  // prefetch never faults.
  template <bool kPrefetch>
  static void FillFromPixels(const uint8_t* const (&rows)[kGroupRows], ptrdiff_t offset, uint8_t* slots) {
    constexpr int32_t kBlocks = kFill / 8;
    // The byte blends take byte 0 of each 32-bit lane from their second source, the rest from the first.
    const __m256i firstByte = _mm256_set1_epi32(0xFF);
    __m256i grouped[kBlocks][4];  // block b's positions of rows 4g ... 4g + 3, one position a 32-bit lane
    for (int32_t g = 0; g < 4; ++g) {
      const uint8_t* groupRows[4] = {rows[4 * g] + offset, rows[4 * g + 1] + offset, rows[4 * g + 2] + offset,
                                     rows[4 * g + 3] + offset};
      if constexpr (kPrefetch) {
        static_assert(kFill * kPixelBytes == 2 * kCacheLineBytes, "a tile's pixels are two cache lines of each row");
        for (int32_t i = 0; i < 4; ++i) {
          const uintptr_t ahead = reinterpret_cast<uintptr_t>(groupRows[i]) + kPrefetchAheadBytes;
          _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(ahead + kCacheLineBytes), _MM_HINT_T0);
        }
      }
      for (int32_t b = 0; b < kBlocks; ++b) {
        __m256i pixels[4];
        for (int32_t i = 0; i < 4; ++i) {
          pixels[i] = _mm256_loadu_si256(static_cast<const __m256i*>(static_cast<const void*>(groupRows[i] + 32 * b)));
        }
        // Bytes 0 and 1 of each lane: the alpha of the first and second row, then of the third and fourth.
        const __m256i rows01 = _mm256_blendv_epi8(_mm256_slli_epi32(pixels[1], 8), pixels[0], firstByte);
        const __m256i rows23 = _mm256_blendv_epi8(_mm256_slli_epi32(pixels[3], 8), pixels[2], firstByte);
        grouped[b][g] = _mm256_blend_epi16(rows01, _mm256_slli_epi32(rows23, 16), 0xAA);
      }
    }
    for (int32_t b = 0; b < kBlocks; ++b) {
      const __m256i* groups = grouped[b];
      const __m256i upper01 = _mm256_unpacklo_epi32(groups[0], groups[1]);  // positions 0, 1: rows 0-7
      const __m256i upper23 = _mm256_unpackhi_epi32(groups[0], groups[1]);  // positions 2, 3: rows 0-7
      const __m256i lower01 = _mm256_unpacklo_epi32(groups[2], groups[3]);  // positions 0, 1: rows 8-15
      const __m256i lower23 = _mm256_unpackhi_epi32(groups[2], groups[3]);  // positions 2, 3: rows 8-15
      const __m256i positions[4] = {
          _mm256_unpacklo_epi64(upper01, lower01), _mm256_unpackhi_epi64(upper01, lower01),
          _mm256_unpacklo_epi64(upper23, lower23), _mm256_unpackhi_epi64(upper23, lower23)};
      for (int32_t k = 0; k < 4; ++k) {  // the low half is position 8b + k, the high half 8b + 4 + k
        StoreBytes(slots + (8 * b + k) * kGroupRows, _mm256_castsi256_si128(positions[k]));
        StoreBytes(slots + (8 * b + 4 + k) * kGroupRows, _mm256_extracti128_si256(positions[k], 1));
      }
    }
  }

  // The tile's sixteen positions, each pair p and p + 8 joined by halves into rows 0-7 of both and
  // rows 8-15 of both; an 8 × 8 transpose in both 128-bit halves of each eight then turns every vector
  // into one row's sixteen positions. A whole tile of all sixteen rows, the usual case, is stored
  // without a test per row.
  static void StoreTile(const uint16_t* staging, uint16_t* const (&rows)[kGroupRows], int32_t storedRows,
                        int32_t offset, int32_t count, bool stream) {
    __m256i positions[kTile];
    for (int32_t p = 0; p < kTile; ++p) {
      positions[p] =
          _mm256_load_si256(static_cast<const __m256i*>(static_cast<const void*>(staging + p * kGroupRows)));
    }
    __m256i pieces[2][8];  // rows 0-7, rows 8-15
    for (int32_t k = 0; k < 8; ++k) {
      pieces[0][k] = _mm256_permute2x128_si256(positions[k], positions[k + 8], 0x20);  // both low halves
      pieces[1][k] = _mm256_permute2x128_si256(positions[k], positions[k + 8], 0x31);  // both high halves
    }
    TransposeWords8x8<__m256i, Avx2Interleave>(pieces[0]);
    TransposeWords8x8<__m256i, Avx2Interleave>(pieces[1]);
    if (count == kTile && storedRows == kGroupRows) {
      if (stream) {
        for (int32_t i = 0; i < kGroupRows; ++i) {
          StreamBytes(rows[i] + offset, _mm256_castsi256_si128(pieces[i / 8][i % 8]));
          StreamBytes(rows[i] + offset + 8, _mm256_extracti128_si256(pieces[i / 8][i % 8], 1));
        }
      } else {
        for (int32_t i = 0; i < kGroupRows; ++i) {
          _mm256_storeu_si256(static_cast<__m256i*>(static_cast<void*>(rows[i] + offset)), pieces[i / 8][i % 8]);
        }
      }
      return;
    }
    for (int32_t i = 0; i < storedRows; ++i) {
      uint16_t* to = rows[i] + offset;
      if (count < kTile) {
        alignas(32) uint16_t row[kTile];
        _mm256_store_si256(static_cast<__m256i*>(static_cast<void*>(row)), pieces[i / 8][i % 8]);
        std::memcpy(to, row, static_cast<size_t>(count) * sizeof(uint16_t));
      } else if (stream) {
        StreamBytes(to, _mm256_castsi256_si128(pieces[i / 8][i % 8]));
        StreamBytes(to + 8, _mm256_extracti128_si256(pieces[i / 8][i % 8], 1));
      } else {
        _mm256_storeu_si256(static_cast<__m256i*>(static_cast<void*>(to)), pieces[i / 8][i % 8]);
      }
    }
  }

 private:
  static __m256i Widen(const uint8_t* slot) { return _mm256_cvtepu8_epi16(LoadBytes(slot)); }

  // The upper halves of sum · M in each 32-bit lane: the even lanes' products, then the odd lanes',
  // whose upper halves already lie where their lanes are. No hold: every sum is a whole tent sum
  // (the bound beside the divider's in AccumulateRowGroups.h).
  static __m256i Quotients(__m256i sum, const Divider& divider) {
    const __m256i even = _mm256_mul_epu32(sum, divider.multiplier);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(sum, 32), divider.multiplier);
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
  }
};

}  // namespace
}  // namespace lls

#endif  // defined(__AVX2__)
