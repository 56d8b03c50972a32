// The SSE2 lanes: the vector operations of the passes (VectorPasses.h) that SSE2 does its own way,
// on 128-bit vectors, for LevelSse2.cpp alone. Every x86-64 processor has SSE2, so this is the
// vector baseline.
#pragma once

// Elsewhere the header is empty, so that it still compiles alone on any target.
#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>

#include "blur/X86Lanes.h"

namespace lls {
namespace {

struct Sse2Lanes : X86Lanes<sizeof(__m128i), Sse2Lanes> {
  // The accumulating pass's batch loop compiles best one step an iteration.
  static constexpr int32_t kStepsPerIteration = 1;

  // Each 32-bit lane's smaller value, signed (SSE2 has no such instruction: a compare and a select).
  static Vector Min32(Vector a, Vector b) { return Select(_mm_cmpgt_epi32(a, b), b, a); }
  // Byte 0 of each 32-bit lane from `low`, bytes 1 to 3 from `rest`; and bytes 1 to 3 from `upper`,
  // byte 0 from `rest` (the AVX2 lanes tell the two apart).
  static Vector MergeLowByte(Vector low, Vector rest) { return Select(_mm_set1_epi32(0xFF), low, rest); }
  static Vector MergeUpperBytes(Vector upper, Vector rest) {
    return Select(_mm_set1_epi32(static_cast<int32_t>(0xFFFFFF00u)), upper, rest);
  }
  // The lower 16 bits of each 32-bit lane from `low`, the upper from `rest`.
  static Vector MergeLowWord(Vector low, Vector rest) { return Select(_mm_set1_epi32(0xFFFF), low, rest); }

  // Pairs of 16-bit lanes multiplied and summed into 32-bit lanes.
  static Vector MulAdd16(Vector a, Vector b) { return _mm_madd_epi16(a, b); }
  // The low 32 bits of each lane's product with `common`, which every lane holds (SSE2 has only
  // the 32 × 32 → 64-bit form, on the even lanes).
  static Vector MulLow32ByCommon(Vector a, Vector common) {
    const Vector even = _mm_mul_epu32(a, common);
    const Vector odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), common);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  // The upper 32 bits of each unsigned lane's product with `common`: the even lanes' products, then
  // the odd lanes', whose upper halves already lie where their lanes are.
  static Vector MulHigh32ByCommon(Vector a, Vector common) {
    const Vector even = _mm_mul_epu32(a, common);
    const Vector odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), common);
    return _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
  }

  // Sixteen bytes from `from`, zero-extended: 16-bit lanes 0-7, then 8-15.
  static void Widen8To16(const void* from, Vector (&words)[2]) {
    const Vector bytes = Load(from);
    words[0] = _mm_unpacklo_epi8(bytes, Zero());
    words[1] = _mm_unpackhi_epi8(bytes, Zero());
  }
  // Eight 16-bit samples from `from`, zero-extended: 32-bit lanes 0-3, then 4-7.
  static void Widen16To32(const void* from, Vector (&lanes)[2]) {
    const Vector words = Load(from);
    lanes[0] = _mm_unpacklo_epi16(words, Zero());
    lanes[1] = _mm_unpackhi_epi16(words, Zero());
  }
  // Sixteen bytes from `from`, each zero-extended into a 32-bit lane, four lanes a vector.
  static void Widen8To32(const void* from, Vector (&lanes)[4]) {
    Vector words[2];
    Widen8To16(from, words);
    for (int k = 0; k < 4; ++k) {
      lanes[k] = (k % 2 == 0) ? _mm_unpacklo_epi16(words[k / 2], Zero()) : _mm_unpackhi_epi16(words[k / 2], Zero());
    }
  }

  // Saturating packs, signed 32 to 16 bits and 16 bits to unsigned 8, `a`'s lanes then `b`'s; and
  // the order of two packs in a row restored to the lanes' (which SSE2's packs keep already).
  static Vector Pack32To16(Vector a, Vector b) { return _mm_packs_epi32(a, b); }
  static Vector Pack16To8(Vector a, Vector b) { return _mm_packus_epi16(a, b); }
  static Vector InLaneOrder(Vector packedTwice) { return packedTwice; }

  LLS_X86_INTERLEAVE(_mm)

 private:
  // The bits of `mask` from `ifSet`, the others from `ifClear`.
  static Vector Select(Vector mask, Vector ifSet, Vector ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
  }
};

}  // namespace
}  // namespace lls

#endif  // defined(__SSE2__)
