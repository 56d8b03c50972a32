// The unfilter on 256-bit integer vectors, compiled with AVX2 for this file alone and chosen at
// run time where the processor has it. Up and the Sub of 4-byte pixels take 32 bytes a step;
// Average, Paeth and the Sub of 3-byte pixels go a pixel (or four) at a time, where a wider
// register has nothing to add, and are the SSE2 level's.
#include <immintrin.h>

#include "png/PngUnfilter.h"
#include "png/PngUnfilterScalar.h"

namespace outerglow {

UnfilterKernels UnfilterSse2Kernels();

namespace {

void UpAvx2(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes) {
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(filtered + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prior + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi8(x, b));
  }
  UnfilterScalarFrom<RowFilter::kUp, 4>(filtered, prior, out, bytes, i);
}

// Each step: a prefix sum of the pixels within each 128-bit half (1 + 2 pixels back), then the low
// half's last pixel added across the high half, and the last pixel of the step before across both.
void Sub4Avx2(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes) {
  size_t i = 0;
  __m256i carry = _mm256_setzero_si256();  // the step before's last pixel, in every pixel
  for (; i + 32 <= bytes; i += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(filtered + i));
    x = _mm256_add_epi8(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi8(x, _mm256_slli_si256(x, 8));
    const __m256i lastOfHalves = _mm256_shuffle_epi32(x, 0xFF);
    x = _mm256_add_epi8(x, _mm256_permute2x128_si256(lastOfHalves, lastOfHalves, 0x08));  // low half's, high half only
    x = _mm256_add_epi8(x, carry);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), x);
    const __m256i last = _mm256_shuffle_epi32(x, 0xFF);
    carry = _mm256_permute2x128_si256(last, last, 0x11);  // the high half's, in both halves
  }
  UnfilterScalarFrom<RowFilter::kSub, 4>(filtered, prior, out, bytes, i);
}

}  // namespace

UnfilterKernels UnfilterAvx2Kernels() {
  UnfilterKernels kernels = UnfilterSse2Kernels();
  kernels.rows[1][1] = Sub4Avx2;
  kernels.rows[2][0] = kernels.rows[2][1] = UpAvx2;
  return kernels;
}

}  // namespace outerglow
