// The accumulating pass with SSE2: sixteen rows a step, in 128-bit vectors (AccumulateRowGroups.h).
// Every x86-64 processor has SSE2, so this is the vector baseline.
#if !defined(__SSE2__)
#error "AccumulatePassSse2.cpp is built for x86-64 only"
#endif

#include <emmintrin.h>

#include <cstring>

#include "blur/AccumulatePass.h"
#include "blur/AccumulateRowGroups.h"

namespace lls {
namespace {

// Sixteen rows in lanes: slopes as 16-bit lanes (|slope| ≤ 255·r ≤ 12750 fits), sums as 32-bit lanes.
// 2^15: moves the unsigned 16-bit range 0 ... 65535 onto the signed one, −32768 ... 32767.
constexpr int32_t kSignedBias = 32768;

struct Sse2Lanes {
  struct Divider {
    Divider(uint32_t scalarMultiplier, int32_t scalarShift)
        : multiplier(_mm_set1_epi32(static_cast<int32_t>(scalarMultiplier))), shift(_mm_cvtsi32_si128(scalarShift)) {}
    __m128i multiplier;  // M in every 32-bit lane
    __m128i shift;       // 23 + l, the count of a 64-bit shift
  };

  struct State {
    __m128i slope[2] = {_mm_setzero_si128(), _mm_setzero_si128()};  // rows 0-7, 8-15
    __m128i sum[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                      _mm_setzero_si128()};  // rows 0-3, 4-7, 8-11, 12-15
  };

  template <unsigned kTaps>
  static void Step(State& state, const uint8_t* entering, const uint8_t* centre, const uint8_t* leaving) {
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
      const __m128i slope = state.slope[h];
      state.sum[2 * h] = _mm_add_epi32(state.sum[2 * h], Widen(_mm_unpacklo_epi16(slope, slope)));
      state.sum[2 * h + 1] = _mm_add_epi32(state.sum[2 * h + 1], Widen(_mm_unpackhi_epi16(slope, slope)));
    }
  }

  // `steps` coast steps: every sum gains its slope that many times, in 32-bit wrap-around arithmetic.
  static void Coast(State& state, int32_t steps) {
    const __m128i times = _mm_set1_epi32(steps);
    for (int h = 0; h < 2; ++h) {
      const __m128i slope = state.slope[h];
      state.sum[2 * h] = _mm_add_epi32(state.sum[2 * h], MulLow32(Widen(_mm_unpacklo_epi16(slope, slope)), times));
      state.sum[2 * h + 1] =
          _mm_add_epi32(state.sum[2 * h + 1], MulLow32(Widen(_mm_unpackhi_epi16(slope, slope)), times));
    }
  }

  static constexpr int32_t kFill = 16;

  static void Fill(const uint8_t* const (&rows)[kGroupRows], uint8_t* slots) {
    __m128i x[kGroupRows];
    for (int32_t i = 0; i < kGroupRows; ++i) {
      x[i] = LoadBytes(rows[i]);
    }
    TransposeBytes16x16<__m128i, Sse2Interleave>(x);
    for (int32_t j = 0; j < kFill; ++j) {
      StoreBytes(slots + j * kGroupRows, x[j]);
    }
  }

  // Four 8 × 8 transposes: lanes 0-7 and 8-15 by positions 0-7 and 8-15.
  static void StoreTile(const uint16_t* staging, uint16_t* const (&rows)[kGroupRows], int32_t storedRows,
                        int32_t offset, int32_t count) {
    __m128i pieces[2][2][8];  // [lanes 0-7 | 8-15][positions 0-7 | 8-15][lane within the half]
    for (int32_t half = 0; half < 2; ++half) {
      for (int32_t part = 0; part < 2; ++part) {
        for (int32_t k = 0; k < 8; ++k) {
          pieces[half][part][k] = LoadBytes(staging + (8 * part + k) * kGroupRows + 8 * half);
        }
        TransposeWords8x8<__m128i, Sse2Interleave>(pieces[half][part]);
      }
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

  static void Emit(const State& state, const Divider& divider, uint16_t* samples) {
    // Held to 65280 in 16 bits without an unsigned 16-bit minimum: biased by 2^15 into the signed
    // range, packed with signed saturation (a quotient of 65535 or more becomes 32767), held to
    // 65280 − 2^15, and the bias flipped back. Every quotient is below 2^31, so the bias cannot wrap.
    const __m128i bias = _mm_set1_epi32(kSignedBias);
    const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(kIntermediateMax - kSignedBias));
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(-kSignedBias));
    for (int h = 0; h < 2; ++h) {
      const __m128i low = _mm_sub_epi32(Quotients(state.sum[2 * h], divider), bias);
      const __m128i high = _mm_sub_epi32(Quotients(state.sum[2 * h + 1], divider), bias);
      const __m128i held = _mm_min_epi16(_mm_packs_epi32(low, high), limit);
      StoreBytes(samples + 8 * h, _mm_xor_si128(held, flip));
    }
  }

 private:
  // The 16-bit lanes of x, each doubled into a 32-bit lane, back to one sign-extended lane each.
  static __m128i Widen(__m128i doubled) { return _mm_srai_epi32(doubled, 16); }

  // (sum · M) >> (23 + l) in each 32-bit lane: the even lanes' products, then the odd lanes'.
  static __m128i Quotients(__m128i sum, const Divider& divider) {
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(sum, divider.multiplier), divider.shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(sum, 32), divider.multiplier), divider.shift);
    // Each quotient is below 2^31, so the upper half of every 64-bit lane is zero before the merge.
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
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

void AccumulatePassSse2(const uint8_t* sourceData, uint16_t* intermediateData, int32_t rows, int32_t sourceStride,
                        int32_t intermediateStride, int32_t primeSamples, int32_t leadEnterCentreSteps,
                        int32_t enterRun, int32_t enterCentreRun, int32_t middleRun, int32_t centreLeaveRun,
                        int32_t leaveRun, int32_t divisor) {
  AccumulateNormalInRowGroups<Sse2Lanes>(sourceData, intermediateData, rows, sourceStride, intermediateStride,
                                         primeSamples, leadEnterCentreSteps, enterRun, enterCentreRun, middleRun,
                                         centreLeaveRun, leaveRun, divisor);
}

void AccumulatePassWideSse2(const uint8_t* sourceData, uint16_t* intermediateData, int32_t rows, int32_t sourceStride,
                            int32_t intermediateStride, int32_t primeSamples, int32_t primeCoastSteps,
                            int32_t leadEnterCentreSteps, int32_t leadCentreSteps, int32_t leadCoastSteps,
                            int32_t enterRun, int32_t enterCentreRun, int32_t coastRunBefore, int32_t middleRun,
                            int32_t coastRunAfter, int32_t centreLeaveRun, int32_t leaveRun, int32_t divisor) {
  AccumulateWideInRowGroups<Sse2Lanes>(sourceData, intermediateData, rows, sourceStride, intermediateStride,
                                       primeSamples, primeCoastSteps, leadEnterCentreSteps, leadCentreSteps,
                                       leadCoastSteps, enterRun, enterCentreRun, coastRunBefore, middleRun,
                                       coastRunAfter, centreLeaveRun, leaveRun, divisor);
}

}  // namespace lls
