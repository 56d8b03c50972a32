// The alpha copies with AVX2, thirty-two pixels (128 bytes) per iteration and the rest one at a time.
// Built with -mavx2 for this file alone; the glow mask builder calls it only where the processor runs AVX2.
#if !defined(__AVX2__)
#error "AlphaRowsAvx2.cpp must be built with AVX2 enabled"
#endif

#include <immintrin.h>

#include "blur/AlphaRows.h"

namespace lls {
namespace {

constexpr size_t kPixelBytes = 4;
constexpr size_t kPixelsPerIteration = 32;

__m256i Load(const void* from) { return _mm256_loadu_si256(static_cast<const __m256i*>(from)); }
void Store(void* to, __m256i bytes) { _mm256_storeu_si256(static_cast<__m256i*>(to), bytes); }

}  // namespace

void GatherAlphaRowAvx2(const uint8_t* pixels, uint8_t* samples, size_t count) {
  // A pixel read as a little-endian 32-bit lane has its alpha in the low byte.
  const __m256i alphaMask = _mm256_set1_epi32(0xFF);
  // The packs work within 128-bit halves and leave the 4-pixel groups in the order 0 2 4 6 1 3 5 7.
  const __m256i groupOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t x = 0;
  for (; x + kPixelsPerIteration <= count; x += kPixelsPerIteration) {
    const uint8_t* from = pixels + x * kPixelBytes;
    __m256i alpha[4];
    for (int k = 0; k < 4; ++k) {
      alpha[k] = _mm256_and_si256(Load(from + 32 * k), alphaMask);
    }
    // Each lane holds 0 ... 255, so neither pack saturates.
    const __m256i low = _mm256_packs_epi32(alpha[0], alpha[1]);
    const __m256i high = _mm256_packs_epi32(alpha[2], alpha[3]);
    Store(samples + x, _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), groupOrder));
  }
  GatherAlphaRowScalar(pixels + x * kPixelBytes, samples + x, count - x);
}

void ScatterAlphaRowAvx2(const uint8_t* samples, uint8_t* pixels, size_t count) {
  // The colour bytes of each pixel (the upper three of its little-endian 32-bit lane), which stay.
  const __m256i colourMask = _mm256_set1_epi32(static_cast<int32_t>(0xFFFFFF00u));
  size_t x = 0;
  for (; x + kPixelsPerIteration <= count; x += kPixelsPerIteration) {
    uint8_t* to = pixels + x * kPixelBytes;
    for (int k = 0; k < 4; ++k) {
      // Eight samples, each zero-extended into the low byte of a 32-bit lane, over the colour bytes.
      const __m256i alpha = _mm256_cvtepu8_epi32(
          _mm_loadl_epi64(static_cast<const __m128i*>(static_cast<const void*>(samples + x + 8 * k))));
      Store(to + 32 * k, _mm256_or_si256(_mm256_and_si256(Load(to + 32 * k), colourMask), alpha));
    }
  }
  ScatterAlphaRowScalar(samples + x, pixels + x * kPixelBytes, count - x);
}

}  // namespace lls
