// The gain pass with SSE2: each row step takes the columns sixteen at a time, in 128-bit vectors of
// four 32-bit slopes and sums (GainColumnSweep.h). Every x86-64 processor has SSE2.
#if !defined(__SSE2__)
#error "GainPassSse2.cpp is built for x86-64 only"
#endif

#include <emmintrin.h>

#include "blur/GainColumnSweep.h"
#include "blur/GainPass.h"
#include "blur/X86Bytes.h"

namespace lls {
namespace {

__m128i Load(const void* from) { return _mm_loadu_si128(static_cast<const __m128i*>(from)); }
void Store(void* to, __m128i words) { _mm_storeu_si128(static_cast<__m128i*>(to), words); }

// The low 32 bits of each lane's product with a value that every lane holds (SSE2 has only the
// 32 × 32 → 64-bit form, on the even lanes).
__m128i MulLow32ByCommon(__m128i a, __m128i common) {
  const __m128i even = _mm_mul_epu32(a, common);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), common);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Sixteen columns as four vectors of four 32-bit lanes. Block words: the sixteen slopes, then the
// sixteen sums, in column order.
struct Sse2Block {
  struct Gain {
    explicit Gain(int32_t scalar) : lanes(_mm_set1_epi32(scalar)) {}
    __m128i lanes;
  };

  struct Accumulators {
    __m128i slope[4];
    __m128i sum[4];
  };

  static void CoastSteps(Accumulators& accumulators, uint32_t times) {
    const __m128i common = _mm_set1_epi32(static_cast<int32_t>(times));
    for (int q = 0; q < 4; ++q) {
      accumulators.sum[q] = _mm_add_epi32(accumulators.sum[q], MulLow32ByCommon(accumulators.slope[q], common));
    }
  }

  static Accumulators LoadBlock(const uint32_t* block) {
    Accumulators accumulators;
    for (int q = 0; q < 4; ++q) {
      accumulators.slope[q] = Load(block + 4 * q);
      accumulators.sum[q] = Load(block + kBlockColumns + 4 * q);
    }
    return accumulators;
  }

  static void StoreBlock(uint32_t* block, const Accumulators& accumulators) {
    for (int q = 0; q < 4; ++q) {
      Store(block + 4 * q, accumulators.slope[q]);
      Store(block + kBlockColumns + 4 * q, accumulators.sum[q]);
    }
  }

  // One step of the sixteen columns from j: slope gains the inside taps, sum gains slope. Samples are
  // zero-extended to 32 bits before the centre is doubled: twice a 16-bit sample needs 17.
  template <unsigned kTaps>
  static void Advance(const RowStep& rows, int32_t j, Accumulators& accumulators) {
    const __m128i zero = _mm_setzero_si128();
    for (int h = 0; h < 2; ++h) {
      const int32_t column = j + 8 * h;
      __m128i& low = accumulators.slope[2 * h];
      __m128i& high = accumulators.slope[2 * h + 1];
      if constexpr ((kTaps & kEnteringTap) != 0) {
        const __m128i samples = Load(rows.entering + column);
        low = _mm_add_epi32(low, _mm_unpacklo_epi16(samples, zero));
        high = _mm_add_epi32(high, _mm_unpackhi_epi16(samples, zero));
      }
      if constexpr ((kTaps & kCentreTap) != 0) {
        const __m128i samples = Load(rows.centre + column);
        const __m128i centreLow = _mm_unpacklo_epi16(samples, zero);
        const __m128i centreHigh = _mm_unpackhi_epi16(samples, zero);
        low = _mm_sub_epi32(low, _mm_add_epi32(centreLow, centreLow));
        high = _mm_sub_epi32(high, _mm_add_epi32(centreHigh, centreHigh));
      }
      if constexpr ((kTaps & kLeavingTap) != 0) {
        const __m128i samples = Load(rows.leaving + column);
        low = _mm_add_epi32(low, _mm_unpacklo_epi16(samples, zero));
        high = _mm_add_epi32(high, _mm_unpackhi_epi16(samples, zero));
      }
    }
    for (int q = 0; q < 4; ++q) {
      accumulators.sum[q] = _mm_add_epi32(accumulators.sum[q], accumulators.slope[q]);
    }
  }

  // Sixteen destination samples, held to 0 ... 255 by the packs' saturation.
  template <bool kStream>
  static void EmitRow(uint8_t* output, const Accumulators& accumulators, const Gain& gain) {
    const __m128i low = _mm_packs_epi32(Emit(accumulators.sum[0], gain), Emit(accumulators.sum[1], gain));
    const __m128i high = _mm_packs_epi32(Emit(accumulators.sum[2], gain), Emit(accumulators.sum[3], gain));
    if constexpr (kStream) {
      _mm_stream_si128(static_cast<__m128i*>(static_cast<void*>(output)), _mm_packus_epi16(low, high));
    } else {
      Store(output, _mm_packus_epi16(low, high));
    }
  }

  static void Fence() { FenceStreamedStores(); }
  static constexpr uintptr_t kStreamAlignment = kStreamedStoreAlignment;

  // EmitSample in four lanes: the same wrap-around product and rounding; the packs hold the value
  // to 255 (VectorGainFits).
  static __m128i Emit(__m128i sum, const Gain& gain) {
    const __m128i whole = _mm_srai_epi32(sum, kFixed8FractionBits);
    const __m128i rounded = _mm_add_epi32(MulLow32ByCommon(whole, gain.lanes), _mm_set1_epi32(kGainRoundingHalf));
    return _mm_srai_epi32(rounded, kGainFractionBits);
  }
};

}  // namespace

void GainPassSse2(const SegmentPlan& plan, const GainPlanes& planes, uint32_t* scratch) {
  GainWith<BlockColumns<Sse2Block>>(plan, planes, scratch);
}

}  // namespace lls
