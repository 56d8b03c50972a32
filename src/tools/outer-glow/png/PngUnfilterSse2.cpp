// The unfilter on 128-bit integer vectors, which every x86-64 processor has. Up and Sub take 16
// (Sub of 3-byte pixels 12) bytes a step, Sub as a prefix sum across the register; Average and
// Paeth depend on the pixel just undone, so they go a pixel a step with the pixel's bytes side by
// side in one register (Paeth in 16-bit lanes, where a + b - 2c cannot wrap, PngPaethSteps.h).
// Row ends go through the plain C++ loop.
#include <emmintrin.h>

#include <cstring>

#include "png/PngPaethSteps.h"
#include "png/PngUnfilter.h"
#include "png/PngUnfilterScalar.h"

namespace outerglow {
namespace {

// SSE2 has no byte blend: the mask picks through and, and-not and or.
struct MaskPick {
  static __m128i Pick(__m128i mask, __m128i ifSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
  }
};

// Four 3-byte pixels, the register's top 4 bytes zero.
__m128i Load12(const uint8_t* bytes) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), LoadPixel<4>(bytes + 8));
}

void Store12(uint8_t* bytes, __m128i pixels) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), pixels);
  StorePixel<4>(bytes + 8, _mm_srli_si128(pixels, 8));
}

void UpSse2(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes) {
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filtered + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
  }
  UnfilterScalarFrom<RowFilter::kUp, 4>(filtered, prior, out, bytes, i);
}

// Each step: the last pixel undone added into the first, then each pixel's sum of those before it
// in two shifted adds (1 + 2 pixels back).
void Sub4Sse2(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes) {
  size_t i = 0;
  __m128i last = _mm_setzero_si128();  // the step before, its last pixel in bytes 12..15
  for (; i + 16 <= bytes; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filtered + i));
    x = _mm_add_epi8(x, _mm_srli_si128(last, 12));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
    last = x;
  }
  UnfilterScalarFrom<RowFilter::kSub, 4>(filtered, prior, out, bytes, i);
}

void Sub3Sse2(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes) {
  size_t i = 0;
  __m128i last = _mm_setzero_si128();  // the step before, its last pixel in bytes 9..11
  for (; i + 12 <= bytes; i += 12) {
    __m128i x = Load12(filtered + i);
    x = _mm_add_epi8(x, _mm_srli_si128(_mm_slli_si128(last, 4), 13));  // bytes 9..11 alone, to 0..2
    x = _mm_add_epi8(x, _mm_slli_si128(x, 3));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 6));
    Store12(out + i, x);
    last = x;
  }
  UnfilterScalarFrom<RowFilter::kSub, 3>(filtered, prior, out, bytes, i);
}

// (a + b) >> 1 from the rounding-up average, less the rounding where a + b is odd.
template <int kBytesPerPixel>
void AverageSse2(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128();
  size_t i = 0;
  for (; i + kBytesPerPixel <= bytes; i += kBytesPerPixel) {
    const __m128i b = LoadPixel<kBytesPerPixel>(prior + i);
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(LoadPixel<kBytesPerPixel>(filtered + i), mean);
    StorePixel<kBytesPerPixel>(out + i, a);
  }
}

}  // namespace

UnfilterKernels UnfilterSse2Kernels() {
  UnfilterKernels kernels;
  kernels.rows[0][0] = kernels.rows[0][1] = UnfilterNone;
  kernels.rows[1][0] = Sub3Sse2;
  kernels.rows[1][1] = Sub4Sse2;
  kernels.rows[2][0] = kernels.rows[2][1] = UpSse2;
  kernels.rows[3][0] = AverageSse2<3>;
  kernels.rows[3][1] = AverageSse2<4>;
  kernels.rows[4][0] = PaethRow<MaskPick, 3>;
  kernels.rows[4][1] = PaethRow<MaskPick, 4>;
  kernels.paethPairs[0] = PaethPair<MaskPick, 3>;
  kernels.paethPairs[1] = PaethPair<MaskPick, 4>;
  return kernels;
}

}  // namespace outerglow
