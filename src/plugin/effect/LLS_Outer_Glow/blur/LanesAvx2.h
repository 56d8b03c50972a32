// The AVX2 lanes: the vector operations of the passes (VectorPasses.h) that AVX2 does its own way,
// on 256-bit vectors of two 128-bit slices, for LevelAvx2.cpp alone, which is built with -mavx2 and
// runs only where the processor has AVX2 (VectorLevel.cpp chooses).
#pragma once

// Elsewhere the header is empty, so that it still compiles alone on any target.
#if defined(__AVX2__)

#include <immintrin.h>

#include <cstdint>

#include "blur/X86Lanes.h"

namespace lls {
namespace {

struct Avx2Lanes : X86Lanes<sizeof(__m256i), Avx2Lanes> {
  // Two steps an iteration of the accumulating pass's batch loop: the compiler then keeps the sums
  // and tap cursors in registers with fewer copies from one step to the next.
  static constexpr int32_t kStepsPerIteration = 2;

  template <int kSlice>
  static __m128i Slice(Vector bytes) {
    if constexpr (kSlice == 0) {
      return _mm256_castsi256_si128(bytes);
    } else {
      return _mm256_extracti128_si256(bytes, kSlice);
    }
  }
  // The vector whose slice s is slice kSlice of vectors[s]: both low slices, or both high ones.
  template <int kSlice>
  static Vector SliceOfEach(const Vector (&vectors)[kSlices]) {
    static_assert(kSlice == 0 || kSlice == 1, "a 256-bit vector is two slices");
    constexpr int kBothLow = 0x20;   // slice 0 of the first source, then slice 0 of the second
    constexpr int kBothHigh = 0x31;  // slice 1 of each
    return _mm256_permute2x128_si256(vectors[0], vectors[1], kSlice == 0 ? kBothLow : kBothHigh);
  }

  static Vector Min32(Vector a, Vector b) { return _mm256_min_epi32(a, b); }
  // Byte 0 of each 32-bit lane from `low`, bytes 1 to 3 from `rest`; and bytes 1 to 3 from `upper`,
  // byte 0 from `rest`. The same blend, named by which operand it takes under the mask: only that
  // one may be read straight from memory, so a caller merging loaded bytes picks the op that takes them.
  static Vector MergeLowByte(Vector low, Vector rest) { return _mm256_blendv_epi8(rest, low, Broadcast32(0xFF)); }
  static Vector MergeUpperBytes(Vector upper, Vector rest) {
    return _mm256_blendv_epi8(rest, upper, Broadcast32(static_cast<int32_t>(0xFFFFFF00u)));
  }
  // The lower 16 bits of each 32-bit lane from `low`, the upper from `rest`.
  static Vector MergeLowWord(Vector low, Vector rest) { return _mm256_blend_epi16(low, rest, 0xAA); }

  // Pairs of 16-bit lanes multiplied and summed into 32-bit lanes.
  static Vector MulAdd16(Vector a, Vector b) { return _mm256_madd_epi16(a, b); }
  // The low 32 bits of each lane's product with `common`, which every lane holds.
  static Vector MulLow32ByCommon(Vector a, Vector common) { return _mm256_mullo_epi32(a, common); }
  // The upper 32 bits of each unsigned lane's product with `common`: the even lanes' products, then
  // the odd lanes', whose upper halves already lie where their lanes are.
  static Vector MulHigh32ByCommon(Vector a, Vector common) {
    const Vector even = _mm256_mul_epu32(a, common);
    const Vector odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), common);
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
  }

  // Sixteen bytes from `from`, zero-extended into sixteen 16-bit lanes.
  static void Widen8To16(const void* from, Vector (&words)[1]) {
    words[0] = _mm256_cvtepu8_epi16(_mm_loadu_si128(static_cast<const __m128i*>(from)));
  }
  // Eight 16-bit samples from `from`, zero-extended into eight 32-bit lanes.
  static void Widen16To32(const void* from, Vector (&lanes)[1]) {
    lanes[0] = _mm256_cvtepu16_epi32(_mm_loadu_si128(static_cast<const __m128i*>(from)));
  }
  // Thirty-two bytes from `from`, each zero-extended into a 32-bit lane, eight lanes a vector.
  static void Widen8To32(const void* from, Vector (&lanes)[4]) {
    const auto* bytes = static_cast<const uint8_t*>(from);
    for (int k = 0; k < 4; ++k) {
      lanes[k] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(static_cast<const __m128i*>(static_cast<const void*>(bytes + 8 * k))));
    }
  }

  // Saturating packs, signed 32 to 16 bits and 16 bits to unsigned 8, `a`'s lanes then `b`'s within
  // each slice; two packs in a row leave the four-byte groups in the order 0 2 4 6 1 3 5 7, which
  // InLaneOrder puts back.
  static Vector Pack32To16(Vector a, Vector b) { return _mm256_packs_epi32(a, b); }
  static Vector Pack16To8(Vector a, Vector b) { return _mm256_packus_epi16(a, b); }
  static Vector InLaneOrder(Vector packedTwice) {
    return _mm256_permutevar8x32_epi32(packedTwice, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  }

  LLS_X86_INTERLEAVE(_mm256)
};

}  // namespace
}  // namespace lls

#endif  // defined(__AVX2__)
