// The accumulating pass with SSE2: sixteen rows a step, in 128-bit vectors (AccumulateRowGroups.h).
// Every x86-64 processor has SSE2, so this is the vector baseline.
#if !defined(__SSE2__)
#error "AccumulatePassSse2.cpp is built for x86-64 only"
#endif

#include <emmintrin.h>

#include <cstring>

#include "blur/AccumulatePass.h"
#include "blur/AccumulateRowGroups.h"
#include "blur/X86Bytes.h"

namespace lls {
namespace {

// The interleaving operations on 128-bit vectors.
struct Sse2Interleave {
  static __m128i UnpackLow8(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
  static __m128i UnpackHigh8(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
  static __m128i UnpackLow16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
  static __m128i UnpackHigh16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
  static __m128i UnpackLow32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
  static __m128i UnpackHigh32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
  static __m128i UnpackLow64(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
  static __m128i UnpackHigh64(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }
};

// Sixteen rows in lanes. Slopes are two vectors of 16-bit lanes, rows 0-7 and 8-15 (|slope| ≤ 255·r ≤
// 12750 fits). Sums are four vectors of 32-bit lanes: the even and the odd rows of each half, each
// times 2^p (VectorDivider.h), so that one multiply-add widens and scales the slopes of four rows.
struct Sse2Lanes {
  struct Divider {
    explicit Divider(const VectorDivider& divider)
        : multiplier(_mm_set1_epi32(static_cast<int32_t>(divider.multiplier))),
          evenRows(_mm_set1_epi32(1 << divider.prescale)),
          oddRows(_mm_set1_epi32((1 << divider.prescale) << 16)) {}
    __m128i multiplier;  // M in every 32-bit lane
    __m128i evenRows;    // 16-bit pairs (2^p, 0): a multiply-add takes the even row of each pair, scaled
    __m128i oddRows;     // 16-bit pairs (0, 2^p): the odd row
  };

  struct State {
    __m128i slope[2] = {_mm_setzero_si128(), _mm_setzero_si128()};  // rows 0-7, 8-15
    // Rows 0, 2, 4, 6 | 1, 3, 5, 7 | 8, 10, 12, 14 | 9, 11, 13, 15, times 2^p.
    __m128i sum[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  };

  template <unsigned kTaps>
  static void Step(State& state, const uint8_t* entering, const uint8_t* centre, const uint8_t* leaving,
                   const Divider& divider) {
    const __m128i zero = _mm_setzero_si128();
    __m128i change[2] = {zero, zero};
    if constexpr ((kTaps & kEnteringTap) != 0) {
      const __m128i bytes = LoadBytes(entering);
      change[0] = _mm_unpacklo_epi8(bytes, zero);
      change[1] = _mm_unpackhi_epi8(bytes, zero);
    }
    if constexpr ((kTaps & kCentreTap) != 0) {
      const __m128i bytes = LoadBytes(centre);
      const __m128i low = _mm_unpacklo_epi8(bytes, zero);
      const __m128i high = _mm_unpackhi_epi8(bytes, zero);
      change[0] = _mm_sub_epi16(change[0], _mm_add_epi16(low, low));
      change[1] = _mm_sub_epi16(change[1], _mm_add_epi16(high, high));
    }
    if constexpr ((kTaps & kLeavingTap) != 0) {
      const __m128i bytes = LoadBytes(leaving);
      change[0] = _mm_add_epi16(change[0], _mm_unpacklo_epi8(bytes, zero));
      change[1] = _mm_add_epi16(change[1], _mm_unpackhi_epi8(bytes, zero));
    }
    for (int h = 0; h < 2; ++h) {
      if constexpr (kTaps != kNoTap) {
        state.slope[h] = _mm_add_epi16(state.slope[h], change[h]);
      }
      state.sum[2 * h] = _mm_add_epi32(state.sum[2 * h], _mm_madd_epi16(state.slope[h], divider.evenRows));
      state.sum[2 * h + 1] = _mm_add_epi32(state.sum[2 * h + 1], _mm_madd_epi16(state.slope[h], divider.oddRows));
    }
  }

  // `steps` coast steps: every sum gains its slope that many times, in 32-bit wrap-around arithmetic.
  static void Coast(State& state, int32_t steps, const Divider& divider) {
    const __m128i times = _mm_set1_epi32(steps);
    for (int h = 0; h < 2; ++h) {
      state.sum[2 * h] =
          _mm_add_epi32(state.sum[2 * h], MulLow32(_mm_madd_epi16(state.slope[h], divider.evenRows), times));
      state.sum[2 * h + 1] =
          _mm_add_epi32(state.sum[2 * h + 1], MulLow32(_mm_madd_epi16(state.slope[h], divider.oddRows), times));
    }
  }

  // Every held quotient is at most 65280: the odd rows' go into the upper halves of the even rows'
  // 32-bit lanes, which puts each half's eight in row order.
  // Staging order: position p's sixteen samples at p · 16, rows in order.
  static void Emit(const State& state, const Divider& divider, uint16_t* staging, int32_t position) {
    uint16_t* samples = staging + position * kGroupRows;
    for (int h = 0; h < 2; ++h) {
      const __m128i even = Quotients(state.sum[2 * h], divider);
      const __m128i odd = Quotients(state.sum[2 * h + 1], divider);
      StoreBytes(samples + 8 * h, _mm_or_si128(even, _mm_slli_epi32(odd, 16)));
    }
  }

  static constexpr int32_t kFill = 16;
  static constexpr uintptr_t kStreamAlignment = kStreamedStoreAlignment;
  static constexpr int32_t kStepsPerIteration = 1;
  static void Fence() { FenceStreamedStores(); }

  static void Fill(const uint8_t* const (&rows)[kGroupRows], ptrdiff_t offset, uint8_t* slots) {
    __m128i x[kGroupRows];
    for (int32_t i = 0; i < kGroupRows; ++i) {
      x[i] = LoadBytes(rows[i] + offset);
    }
    TransposeBytes16x16<__m128i, Sse2Interleave>(x);
    for (int32_t j = 0; j < kFill; ++j) {
      StoreBytes(slots + j * kGroupRows, x[j]);
    }
  }

  // Four 8 × 8 transposes: lanes 0-7 and 8-15 by positions 0-7 and 8-15.
  static void StoreTile(const uint16_t* staging, uint16_t* const (&rows)[kGroupRows], int32_t storedRows,
                        int32_t offset, int32_t count, bool stream) {
    __m128i pieces[2][2][8];  // [lanes 0-7 | 8-15][positions 0-7 | 8-15][lane within the half]
    for (int32_t half = 0; half < 2; ++half) {
      for (int32_t part = 0; part < 2; ++part) {
        for (int32_t k = 0; k < 8; ++k) {
          pieces[half][part][k] = LoadBytes(staging + (8 * part + k) * kGroupRows + 8 * half);
        }
        TransposeWords8x8<__m128i, Sse2Interleave>(pieces[half][part]);
      }
    }
    if (count == kTile && stream) {
      for (int32_t i = 0; i < storedRows; ++i) {
        StreamBytes(rows[i] + offset, pieces[i / 8][0][i % 8]);
        StreamBytes(rows[i] + offset + 8, pieces[i / 8][1][i % 8]);
      }
      return;
    }
    if (storedRows == kGroupRows && count == kTile) {
      for (int32_t i = 0; i < kGroupRows; ++i) {
        StoreBytes(rows[i] + offset, pieces[i / 8][0][i % 8]);
        StoreBytes(rows[i] + offset + 8, pieces[i / 8][1][i % 8]);
      }
      return;
    }
    for (int32_t i = 0; i < storedRows; ++i) {
      alignas(16) uint16_t row[kTile];
      StoreBytes(row, pieces[i / 8][0][i % 8]);
      StoreBytes(row + 8, pieces[i / 8][1][i % 8]);
      std::memcpy(rows[i] + offset, row, static_cast<size_t>(count) * sizeof(uint16_t));
    }
  }

 private:
  // The upper halves of sum · M in each 32-bit lane: the even lanes' products, then the odd lanes',
  // whose upper halves already lie where their lanes are. No hold: every sum is a whole tent sum
  // (the bound beside the divider's in AccumulateRowGroups.h).
  static __m128i Quotients(__m128i sum, const Divider& divider) {
    const __m128i even = _mm_mul_epu32(sum, divider.multiplier);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(sum, 32), divider.multiplier);
    const __m128i oddHalves = _mm_set_epi32(-1, 0, -1, 0);
    return _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, oddHalves));
  }

  // The low 32 bits of each lane's product (SSE2 has only the 32 × 32 → 64-bit form).
  static __m128i MulLow32(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
};

}  // namespace

void AccumulatePassSse2(const SegmentPlan& plan, const AccumulatePlanes& planes, int32_t divisor) {
  AccumulateInRowGroups<Sse2Lanes>(plan, planes, divisor);
}

}  // namespace lls
