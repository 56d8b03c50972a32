// The gain pass with AVX2: each row step takes the columns sixteen at a time, in 256-bit vectors of
// eight slopes and eight sums (GainColumnSweep.h). Built with -mavx2 for this file alone; the driver
// calls it only where the processor runs AVX2.
#if !defined(__AVX2__)
#error "GainPassAvx2.cpp must be built with AVX2 enabled"
#endif

#include <immintrin.h>

#include "blur/GainColumnSweep.h"
#include "blur/GainPass.h"
#include "blur/X86Bytes.h"

namespace lls {
namespace {

__m256i Load(const void* from) { return _mm256_loadu_si256(static_cast<const __m256i*>(from)); }
void Store(void* to, __m256i words) { _mm256_storeu_si256(static_cast<__m256i*>(to), words); }

// Eight 16-bit samples, zero-extended to 32-bit lanes.
__m256i Widen(const uint16_t* samples) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(samples))));
}

// Sixteen columns as two vectors of eight 32-bit lanes. Block words: the sixteen slopes, then the
// sixteen sums, in column order.
struct Avx2Block {
  struct Gain {
    explicit Gain(int32_t scalar) : lanes(_mm256_set1_epi32(scalar)) {}
    __m256i lanes;
  };

  struct Accumulators {
    __m256i slope[2];
    __m256i sum[2];
  };

  static void CoastSteps(Accumulators& accumulators, uint32_t times) {
    const __m256i common = _mm256_set1_epi32(static_cast<int32_t>(times));
    for (int h = 0; h < 2; ++h) {
      accumulators.sum[h] = _mm256_add_epi32(accumulators.sum[h], _mm256_mullo_epi32(accumulators.slope[h], common));
    }
  }

  static Accumulators LoadBlock(const uint32_t* block) {
    return {{Load(block), Load(block + 8)}, {Load(block + kBlockColumns), Load(block + kBlockColumns + 8)}};
  }

  static void StoreBlock(uint32_t* block, const Accumulators& accumulators) {
    Store(block, accumulators.slope[0]);
    Store(block + 8, accumulators.slope[1]);
    Store(block + kBlockColumns, accumulators.sum[0]);
    Store(block + kBlockColumns + 8, accumulators.sum[1]);
  }

  // One step of the sixteen columns from j: slope gains the inside taps, sum gains slope.
  template <unsigned kTaps>
  static void Advance(const RowStep& rows, int32_t j, Accumulators& accumulators) {
    for (int h = 0; h < 2; ++h) {
      const int32_t column = j + 8 * h;
      __m256i slope = accumulators.slope[h];
      if constexpr ((kTaps & kEnteringTap) != 0) {
        slope = _mm256_add_epi32(slope, Widen(rows.entering + column));
      }
      if constexpr ((kTaps & kCentreTap) != 0) {
        const __m256i samples = Widen(rows.centre + column);
        slope = _mm256_sub_epi32(slope, _mm256_add_epi32(samples, samples));
      }
      if constexpr ((kTaps & kLeavingTap) != 0) {
        slope = _mm256_add_epi32(slope, Widen(rows.leaving + column));
      }
      accumulators.slope[h] = slope;
      accumulators.sum[h] = _mm256_add_epi32(accumulators.sum[h], slope);
    }
  }

  // Sixteen destination samples, held to 0 ... 255 by the packs' saturation. The packs work within
  // 128-bit halves, and the permute puts the four-sample groups back in order.
  template <bool kStream>
  static void EmitRow(uint8_t* output, const Accumulators& accumulators, const Gain& gain) {
    const __m256i words = _mm256_packs_epi32(Emit(accumulators.sum[0], gain), Emit(accumulators.sum[1], gain));
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    auto* to = static_cast<__m128i*>(static_cast<void*>(output));
    if constexpr (kStream) {
      _mm_stream_si128(to, _mm256_castsi256_si128(ordered));
    } else {
      _mm_storeu_si128(to, _mm256_castsi256_si128(ordered));
    }
  }

  // The same samples as EmitRow into the first bytes of sixteen 4-byte pixels: each emit held to 255
  // (every emit is 0 or more, VectorGainFits), so that it is the pixel's low byte in its little-endian
  // 32-bit lane, and the byte blend keeps the three colour bytes. Frame rows are never streamed.
  static void EmitPixels(uint8_t* pixels, const Accumulators& accumulators, const Gain& gain) {
    const __m256i colourBytes = _mm256_set1_epi32(static_cast<int32_t>(0xFFFFFF00u));
    for (int h = 0; h < 2; ++h) {
      const __m256i alpha = _mm256_min_epi32(Emit(accumulators.sum[h], gain), _mm256_set1_epi32(kSampleMax));
      uint8_t* to = pixels + 32 * h;
      Store(to, _mm256_blendv_epi8(alpha, Load(to), colourBytes));
    }
  }

  static void Fence() { FenceStreamedStores(); }
  static constexpr uintptr_t kStreamAlignment = kStreamedStoreAlignment;

  // EmitSample in eight lanes: the same wrap-around product and rounding; the packs hold the value
  // to 255 (VectorGainFits).
  static __m256i Emit(__m256i sum, const Gain& gain) {
    const __m256i whole = _mm256_srai_epi32(sum, kFixed8FractionBits);
    const __m256i rounded =
        _mm256_add_epi32(_mm256_mullo_epi32(whole, gain.lanes), _mm256_set1_epi32(kGainRoundingHalf));
    return _mm256_srai_epi32(rounded, kGainFractionBits);
  }
};

}  // namespace

void GainPassAvx2(const SegmentPlan& plan, const GainPlanes& planes, uint32_t* scratch) {
  GainWith<BlockColumns<Avx2Block>>(plan, planes, scratch);
}

void GainPassAvx2IntoPixels(const SegmentPlan& plan, const GainPlanes& planes, uint32_t* scratch) {
  GainWith<BlockColumns<Avx2Block, true>>(plan, planes, scratch);
}

}  // namespace lls
