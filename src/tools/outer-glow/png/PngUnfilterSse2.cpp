// The unfilter on 128-bit integer vectors, which every x86-64 processor has. Up and Sub take 16
// (Sub of 3-byte pixels 12) bytes a step, Sub as a prefix sum across the register; Average and
// Paeth depend on the pixel just undone, so they go a pixel a step with the pixel's bytes side by
// side in one register (Paeth in 16-bit lanes, where a + b - 2c cannot wrap). Row ends go through
// the plain C++ loop.
#include <emmintrin.h>

#include <cstring>

#include "png/PngUnfilter.h"
#include "png/PngUnfilterScalar.h"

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

__m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

__m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

// The predicted bytes for a, b and c in 16-bit lanes, and bc = b - c: |p - a| = |b - c|,
// |p - b| = |a - c|, |p - c| = |b - c + a - c|; the least of the three picks its byte, ties to a,
// then b.
__m128i PaethPredicted(__m128i a, __m128i b, __m128i c, __m128i bc) {
  const __m128i ac = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(bc);
  const __m128i pb = Abs16(ac);
  const __m128i pc = Abs16(_mm_add_epi16(bc, ac));
  const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
  return Select(_mm_cmpeq_epi16(pa, least), a, Select(_mm_cmpeq_epi16(pb, least), b, c));
}

template <int kBytesPerPixel>
__m128i LoadWide(const uint8_t* bytes) {
  return _mm_unpacklo_epi8(LoadPixel<kBytesPerPixel>(bytes), _mm_setzero_si128());
}

// A pixel a step. Only what depends on a, the pixel just undone, waits for it: b, c, b - c and the
// filtered bytes are ready ahead, and the sum is kept in 16 bits, cut to its byte by a mask, so
// that a never leaves its lanes.
template <int kBytesPerPixel>
void PaethSse2(const uint8_t* filtered, const uint8_t* prior, uint8_t* out, size_t bytes) {
  const __m128i lowByte = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  __m128i c = a;
  for (size_t i = 0; i + kBytesPerPixel <= bytes; i += kBytesPerPixel) {
    const __m128i b = LoadWide<kBytesPerPixel>(prior + i);
    const __m128i x = LoadWide<kBytesPerPixel>(filtered + i);
    a = _mm_and_si128(_mm_add_epi16(x, PaethPredicted(a, b, c, _mm_sub_epi16(b, c))), lowByte);
    StorePixel<kBytesPerPixel>(out + i, _mm_packus_epi16(a, a));
    c = b;
  }
}

// Two rows in one register, the first's pixel x in the low four lanes and the second's pixel
// x - 1 in the high four. Each step's result is the next step's a in both halves; the next b is
// the prior row's pixel x + 1 beside the first row's pixel x, just undone; the next c is this b.
template <int kBytesPerPixel>
void PaethPairSse2(const uint8_t* filtered0, const uint8_t* filtered1, const uint8_t* prior, uint8_t* out0,
                   uint8_t* out1, size_t bytes) {
  constexpr size_t kPixel = kBytesPerPixel;
  const __m128i lowByte = _mm_set1_epi16(0xFF);
  const __m128i zero = _mm_setzero_si128();
  // Pixel 0 of the first row; the second row's pixel -1 is nothing, and stays 0 as its a.
  __m128i c = zero;
  __m128i b = LoadWide<kBytesPerPixel>(prior);
  __m128i a = _mm_and_si128(_mm_add_epi16(LoadWide<kBytesPerPixel>(filtered0), PaethPredicted(zero, b, c, b)),
                            _mm_unpacklo_epi64(lowByte, zero));
  StorePixel<kBytesPerPixel>(out0, _mm_packus_epi16(a, a));
  for (size_t i = kPixel; i < bytes; i += kPixel) {
    c = b;
    b = _mm_unpacklo_epi64(LoadWide<kBytesPerPixel>(prior + i), a);
    const __m128i x = _mm_unpacklo_epi64(LoadWide<kBytesPerPixel>(filtered0 + i),
                                         LoadWide<kBytesPerPixel>(filtered1 + i - kPixel));
    a = _mm_and_si128(_mm_add_epi16(x, PaethPredicted(a, b, c, _mm_sub_epi16(b, c))), lowByte);
    const __m128i packed = _mm_packus_epi16(a, a);
    StorePixel<kBytesPerPixel>(out0 + i, packed);
    StorePixel<kBytesPerPixel>(out1 + i - kPixel, _mm_srli_si128(packed, 4));
  }
  // The second row's last pixel: a its pixel before, b the first row's last, c the one before.
  const __m128i lastA = _mm_srli_si128(a, 8);
  const __m128i lastC = _mm_srli_si128(b, 8);
  const __m128i last = _mm_add_epi16(LoadWide<kBytesPerPixel>(filtered1 + bytes - kPixel),
                                     PaethPredicted(lastA, a, lastC, _mm_sub_epi16(a, lastC)));
  StorePixel<kBytesPerPixel>(out1 + bytes - kPixel, _mm_packus_epi16(_mm_and_si128(last, lowByte), zero));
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
  kernels.rows[4][0] = PaethSse2<3>;
  kernels.rows[4][1] = PaethSse2<4>;
  kernels.paethPairs[0] = PaethPairSse2<3>;
  kernels.paethPairs[1] = PaethPairSse2<4>;
  return kernels;
}

}  // namespace outerglow
