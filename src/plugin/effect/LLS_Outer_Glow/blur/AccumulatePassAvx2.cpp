// The accumulating pass with AVX2: sixteen rows a step, in 256-bit vectors (AccumulateRowGroups.h).
// Built with -mavx2 for this file alone; the driver calls it only where the processor runs AVX2.
#if !defined(__AVX2__)
#error "AccumulatePassAvx2.cpp must be built with AVX2 enabled"
#endif

#include <immintrin.h>

#include <cstring>

#include "blur/AccumulatePass.h"
#include "blur/AccumulateRowGroups.h"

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

// Sixteen rows in lanes: slopes as one vector of 16-bit lanes (|slope| ≤ 255·r ≤ 12750 fits),
// sums as two vectors of 32-bit lanes.
struct Avx2Lanes {
  struct Divider {
    Divider(uint32_t scalarMultiplier, int32_t scalarShift)
        : multiplier(_mm256_set1_epi32(static_cast<int32_t>(scalarMultiplier))),
          shift(_mm_cvtsi32_si128(scalarShift)) {}
    __m256i multiplier;  // M in every 32-bit lane
    __m128i shift;       // 23 + l, the count of a 64-bit shift
  };

  struct State {
    __m256i slope = _mm256_setzero_si256();    // rows 0-15
    __m256i sumLow = _mm256_setzero_si256();   // rows 0-7
    __m256i sumHigh = _mm256_setzero_si256();  // rows 8-15
  };

  template <unsigned kTaps>
  static void Step(State& state, const uint8_t* entering, const uint8_t* centre, const uint8_t* leaving) {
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
    state.sumLow = _mm256_add_epi32(state.sumLow, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(state.slope)));
    state.sumHigh = _mm256_add_epi32(state.sumHigh, _mm256_cvtepi16_epi32(_mm256_extracti128_si256(state.slope, 1)));
  }

  // `steps` coast steps: every sum gains its slope that many times, in 32-bit wrap-around arithmetic.
  static void Coast(State& state, int32_t steps) {
    const __m256i times = _mm256_set1_epi32(steps);
    const __m256i low = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(state.slope));
    const __m256i high = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(state.slope, 1));
    state.sumLow = _mm256_add_epi32(state.sumLow, _mm256_mullo_epi32(low, times));
    state.sumHigh = _mm256_add_epi32(state.sumHigh, _mm256_mullo_epi32(high, times));
  }

  // Two tiles of sixteen positions at once, one in each 128-bit half.
  static constexpr int32_t kFill = 32;

  static void Fill(const uint8_t* const (&rows)[kGroupRows], uint8_t* slots) {
    __m256i x[kGroupRows];
    for (int32_t i = 0; i < kGroupRows; ++i) {
      x[i] = _mm256_loadu_si256(static_cast<const __m256i*>(static_cast<const void*>(rows[i])));
    }
    TransposeBytes16x16<__m256i, Avx2Interleave>(x);
    for (int32_t j = 0; j < kGroupRows; ++j) {
      StoreBytes(slots + j * kGroupRows, _mm256_castsi256_si128(x[j]));
      StoreBytes(slots + (kGroupRows + j) * kGroupRows, _mm256_extracti128_si256(x[j], 1));
    }
  }

  // Both halves of a staged position hold eight lanes each (rows 0-7 and 8-15): the 8 × 8 transposes
  // run in both halves at once, and the halves are then paired into rows.
  static void StoreTile(const uint16_t* staging, uint16_t* const (&rows)[kGroupRows], int32_t storedRows,
                        int32_t offset, int32_t count) {
    __m256i part[2][8];  // positions 0-7, 8-15
    for (int32_t p = 0; p < 2; ++p) {
      for (int32_t k = 0; k < 8; ++k) {
        part[p][k] = _mm256_load_si256(
            static_cast<const __m256i*>(static_cast<const void*>(staging + (8 * p + k) * kGroupRows)));
      }
      TransposeWords8x8<__m256i, Avx2Interleave>(part[p]);
    }
    // Half 0 of part[p][i] is row i over the part's eight positions, half 1 is row 8 + i.
    __m256i pieces[kGroupRows];
    for (int32_t i = 0; i < 8; ++i) {
      pieces[i] = _mm256_permute2x128_si256(part[0][i], part[1][i], 0x20);
      pieces[8 + i] = _mm256_permute2x128_si256(part[0][i], part[1][i], 0x31);
    }
    if (storedRows == kGroupRows && count == kTile) {
      for (int32_t i = 0; i < kGroupRows; ++i) {
        _mm256_storeu_si256(static_cast<__m256i*>(static_cast<void*>(rows[i] + offset)), pieces[i]);
      }
      return;
    }
    for (int32_t i = 0; i < storedRows; ++i) {
      alignas(32) uint16_t row[kTile];
      _mm256_store_si256(static_cast<__m256i*>(static_cast<void*>(row)), pieces[i]);
      std::memcpy(rows[i] + offset, row, static_cast<size_t>(count) * sizeof(uint16_t));
    }
  }

  static void Emit(const State& state, const Divider& divider, uint16_t* samples) {
    // Every quotient is below 2^31: the unsigned saturation of the pack holds it to 65535, the
    // minimum to 65280. The pack interleaves 64-bit quarters of the two halves; the permute undoes it.
    const __m256i packed = _mm256_packus_epi32(Quotients(state.sumLow, divider), Quotients(state.sumHigh, divider));
    const __m256i ordered = _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i held = _mm256_min_epu16(ordered, _mm256_set1_epi16(static_cast<int16_t>(kIntermediateMax)));
    _mm256_storeu_si256(static_cast<__m256i*>(static_cast<void*>(samples)), held);
  }

 private:
  static __m256i Widen(const uint8_t* slot) { return _mm256_cvtepu8_epi16(LoadBytes(slot)); }

  // (sum · M) >> (23 + l) in each 32-bit lane: the even lanes' products, then the odd lanes'.
  static __m256i Quotients(__m256i sum, const Divider& divider) {
    const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(sum, divider.multiplier), divider.shift);
    const __m256i odd =
        _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(sum, 32), divider.multiplier), divider.shift);
    // Each quotient is below 2^31, so the upper half of every 64-bit lane is zero before the merge.
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
  }
};

}  // namespace

void AccumulatePassAvx2(const uint8_t* sourceData, uint16_t* intermediateData, int32_t rows, int32_t sourceStride,
                        int32_t intermediateStride, int32_t primeSamples, int32_t leadEnterCentreSteps,
                        int32_t enterRun, int32_t enterCentreRun, int32_t middleRun, int32_t centreLeaveRun,
                        int32_t leaveRun, int32_t divisor) {
  AccumulateNormalInRowGroups<Avx2Lanes>(sourceData, intermediateData, rows, sourceStride, intermediateStride,
                                         primeSamples, leadEnterCentreSteps, enterRun, enterCentreRun, middleRun,
                                         centreLeaveRun, leaveRun, divisor);
}

void AccumulatePassWideAvx2(const uint8_t* sourceData, uint16_t* intermediateData, int32_t rows, int32_t sourceStride,
                            int32_t intermediateStride, int32_t primeSamples, int32_t primeCoastSteps,
                            int32_t leadEnterCentreSteps, int32_t leadCentreSteps, int32_t leadCoastSteps,
                            int32_t enterRun, int32_t enterCentreRun, int32_t coastRunBefore, int32_t middleRun,
                            int32_t coastRunAfter, int32_t centreLeaveRun, int32_t leaveRun, int32_t divisor) {
  AccumulateWideInRowGroups<Avx2Lanes>(sourceData, intermediateData, rows, sourceStride, intermediateStride,
                                       primeSamples, primeCoastSteps, leadEnterCentreSteps, leadCentreSteps,
                                       leadCoastSteps, enterRun, enterCentreRun, coastRunBefore, middleRun,
                                       coastRunAfter, centreLeaveRun, leaveRun, divisor);
}

}  // namespace lls
