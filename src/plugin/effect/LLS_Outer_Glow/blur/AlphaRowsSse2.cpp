// The alpha copies with SSE2, sixteen pixels (64 bytes) per iteration and the rest one at a time.
#if !defined(__SSE2__)
#error "AlphaRowsSse2.cpp is built for x86-64 only"
#endif

#include <emmintrin.h>

#include "blur/AlphaRows.h"

namespace lls {
namespace {

constexpr size_t kPixelBytes = 4;
constexpr size_t kPixelsPerIteration = 16;

__m128i Load(const void* from) { return _mm_loadu_si128(static_cast<const __m128i*>(from)); }
void Store(void* to, __m128i bytes) { _mm_storeu_si128(static_cast<__m128i*>(to), bytes); }

}  // namespace

void GatherAlphaRowSse2(const uint8_t* pixels, uint8_t* samples, size_t count) {
  // A pixel read as a little-endian 32-bit lane has its alpha in the low byte.
  const __m128i alphaMask = _mm_set1_epi32(0xFF);
  size_t x = 0;
  for (; x + kPixelsPerIteration <= count; x += kPixelsPerIteration) {
    const uint8_t* from = pixels + x * kPixelBytes;
    __m128i alpha[4];
    for (int k = 0; k < 4; ++k) {
      alpha[k] = _mm_and_si128(Load(from + 16 * k), alphaMask);
    }
    // Each lane holds 0 ... 255, so neither pack saturates.
    const __m128i low = _mm_packs_epi32(alpha[0], alpha[1]);
    const __m128i high = _mm_packs_epi32(alpha[2], alpha[3]);
    Store(samples + x, _mm_packus_epi16(low, high));
  }
  GatherAlphaRowScalar(pixels + x * kPixelBytes, samples + x, count - x);
}

void ScatterAlphaRowSse2(const uint8_t* samples, uint8_t* pixels, size_t count) {
  // The colour bytes of each pixel (the upper three of its little-endian 32-bit lane), which stay.
  const __m128i colourMask = _mm_set1_epi32(static_cast<int32_t>(0xFFFFFF00u));
  const __m128i zero = _mm_setzero_si128();
  size_t x = 0;
  for (; x + kPixelsPerIteration <= count; x += kPixelsPerIteration) {
    const __m128i bytes = Load(samples + x);
    const __m128i words[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
    uint8_t* to = pixels + x * kPixelBytes;
    for (int k = 0; k < 4; ++k) {
      // Four samples, each zero-extended into the low byte of a 32-bit lane, over the colour bytes.
      const __m128i alpha =
          (k % 2 == 0) ? _mm_unpacklo_epi16(words[k / 2], zero) : _mm_unpackhi_epi16(words[k / 2], zero);
      Store(to + 16 * k, _mm_or_si128(_mm_and_si128(Load(to + 16 * k), colourMask), alpha));
    }
  }
  ScatterAlphaRowScalar(samples + x, pixels + x * kPixelBytes, count - x);
}

}  // namespace lls
