// The pixel loads and stores of the vector levels and their Paeth rows, a pixel a step, or two
// rows at once. Each vector level's file includes it and instantiates the rows with its own blend;
// everything here is in an unnamed namespace, so that each level's copy is compiled with that
// level's instructions and no copy is shared across levels.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace outerglow {
namespace {

// A pixel into the register's low bytes. Three bytes are put together in a general register: a
// copy of them through memory would stall the load on the three smaller stores.
template <int kBytesPerPixel>
__m128i LoadPixel(const uint8_t* bytes) {
  uint32_t value = 0;
  if constexpr (kBytesPerPixel == 4) {
    std::memcpy(&value, bytes, 4);
  } else {
    uint16_t low = 0;
    std::memcpy(&low, bytes, 2);
    value = uint32_t{low} | uint32_t{bytes[2]} << 16;
  }
  return _mm_cvtsi32_si128(static_cast<int>(value));
}

template <int kBytesPerPixel>
void StorePixel(uint8_t* bytes, __m128i pixel) {
  const uint32_t value = static_cast<uint32_t>(_mm_cvtsi128_si32(pixel));
  std::memcpy(bytes, &value, kBytesPerPixel);
}

inline __m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

// The predicted bytes for a, b and c in 16-bit lanes, and bc = b - c: |p - a| = |b - c|,
// |p - b| = |a - c|, |p - c| = |b - c + a - c|; the least of the three picks its byte, ties to a,
// then b. `Picker::Pick(mask, ifSet, otherwise)` is the level's blend.
template <typename Picker>
__m128i PaethPredicted(__m128i a, __m128i b, __m128i c, __m128i bc) {
  const __m128i ac = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(bc);
  const __m128i pb = Abs16(ac);
  const __m128i pc = Abs16(_mm_add_epi16(bc, ac));
  const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
  return Picker::Pick(_mm_cmpeq_epi16(pa, least), a, Picker::Pick(_mm_cmpeq_epi16(pb, least), b, c));
}

template <int kBytesPerPixel>
__m128i LoadWide(const uint8_t* bytes) {
  return _mm_unpacklo_epi8(LoadPixel<kBytesPerPixel>(bytes), _mm_setzero_si128());
}

// A pixel a step. Only what depends on a, the pixel just undone, waits for it: b, c, b - c and the
// filtered bytes are ready ahead, and the sum is kept in 16 bits, cut to its byte by a mask, so
// that a never leaves its lanes.
template <typename Picker, int kBytesPerPixel>
void PaethRow(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes) {
  const __m128i lowByte = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  __m128i c = a;
  for (size_t i = 0; i + kBytesPerPixel <= bytes; i += kBytesPerPixel) {
    const __m128i b = LoadWide<kBytesPerPixel>(prior + i);
    const __m128i x = LoadWide<kBytesPerPixel>(filtered + i);
    a = _mm_and_si128(_mm_add_epi16(x, PaethPredicted<Picker>(a, b, c, _mm_sub_epi16(b, c))), lowByte);
    StorePixel<kBytesPerPixel>(out + i, _mm_packus_epi16(a, a));
    c = b;
  }
}

// Two rows in one register, the first's pixel x in the low four lanes and the second's pixel
// x - 1 in the high four. Each step's result is the next step's a in both halves; the next b is
// the prior row's pixel x + 1 beside the first row's pixel x, just undone; the next c is this b.
template <typename Picker, int kBytesPerPixel>
void PaethPair(const uint8_t* filtered0, const uint8_t* filtered1, const uint8_t* prior, uint8_t* out0,
                   uint8_t* out1, size_t bytes) {
  constexpr size_t kPixel = kBytesPerPixel;
  const __m128i lowByte = _mm_set1_epi16(0xFF);
  const __m128i zero = _mm_setzero_si128();
  // Pixel 0 of the first row; the second row's pixel -1 is nothing, and stays 0 as its a.
  __m128i c = zero;
  __m128i b = LoadWide<kBytesPerPixel>(prior);
  __m128i a = _mm_and_si128(_mm_add_epi16(LoadWide<kBytesPerPixel>(filtered0), PaethPredicted<Picker>(zero, b, c, b)),
                            _mm_unpacklo_epi64(lowByte, zero));
  StorePixel<kBytesPerPixel>(out0, _mm_packus_epi16(a, a));
  for (size_t i = kPixel; i < bytes; i += kPixel) {
    c = b;
    b = _mm_unpacklo_epi64(LoadWide<kBytesPerPixel>(prior + i), a);
    const __m128i x = _mm_unpacklo_epi64(LoadWide<kBytesPerPixel>(filtered0 + i),
                                         LoadWide<kBytesPerPixel>(filtered1 + i - kPixel));
    a = _mm_and_si128(_mm_add_epi16(x, PaethPredicted<Picker>(a, b, c, _mm_sub_epi16(b, c))), lowByte);
    const __m128i packed = _mm_packus_epi16(a, a);
    StorePixel<kBytesPerPixel>(out0 + i, packed);
    StorePixel<kBytesPerPixel>(out1 + i - kPixel, _mm_srli_si128(packed, 4));
  }
  // The second row's last pixel: a its pixel before, b the first row's last, c the one before.
  const __m128i lastA = _mm_srli_si128(a, 8);
  const __m128i lastC = _mm_srli_si128(b, 8);
  const __m128i last = _mm_add_epi16(LoadWide<kBytesPerPixel>(filtered1 + bytes - kPixel),
                                     PaethPredicted<Picker>(lastA, a, lastC, _mm_sub_epi16(a, lastC)));
  StorePixel<kBytesPerPixel>(out1 + bytes - kPixel, _mm_packus_epi16(_mm_and_si128(last, lowByte), zero));
}

}  // namespace
}  // namespace outerglow
