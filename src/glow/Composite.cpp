// Straight-alpha compositing in 8-bit integers, every quotient rounded to nearest: a plain loop,
// and an SSE2 loop that gives the same bytes, run on bands of rows.
#include "glow/Composite.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OG_COMPOSITE_SSE2 1
#endif

#include "WorkerPool.h"

namespace glow {
namespace {

// Full coverage of an 8-bit alpha.
constexpr uint32_t kOpaque = 255;
using minihost::kBytesPerPixel;
using minihost::PixelOrder;

// Where a pixel's bytes lie in an order: its alpha, and its three colour bytes together from
// kFirstColour on (the composite treats them alike; the flattening needs each one's place).
template <PixelOrder kOrder>
struct Layout {
  static constexpr minihost::ChannelPlaces kPlaces = minihost::PlacesOf(kOrder);
  static constexpr size_t kAlpha = kPlaces.alpha;
  static constexpr size_t kFirstColour = kAlpha == 0 ? 1 : 0;
  // The same as bit shifts in the pixel read as a little-endian 32-bit word.
  static constexpr int kAlphaShift = static_cast<int>(8 * kAlpha);
  static constexpr int kFirstColourShift = static_cast<int>(8 * kFirstColour);
};

// Calls run(order) with the order as a compile-time constant.
template <typename RunFn>
void InOrder(PixelOrder order, const RunFn& run) {
  switch (order) {
    case PixelOrder::Argb:
      return run(std::integral_constant<PixelOrder, PixelOrder::Argb>{});
    case PixelOrder::Bgra:
      return run(std::integral_constant<PixelOrder, PixelOrder::Bgra>{});
    case PixelOrder::Rgba:
      return run(std::integral_constant<PixelOrder, PixelOrder::Rgba>{});
  }
}

uint8_t DivideRounded(uint32_t numerator, uint32_t denominator) {
  return static_cast<uint8_t>((numerator + denominator / 2) / denominator);
}

template <PixelOrder kOrder>
void CompositeRunPlain(const uint8_t* l, uint8_t* g, size_t count) {
  constexpr size_t a = Layout<kOrder>::kAlpha, first = Layout<kOrder>::kFirstColour;
  for (size_t i = 0; i < count; ++i, l += kBytesPerPixel, g += kBytesPerPixel) {
    // Weights scaled by 255: the layer's aL * 255 and the glow's aG * (255 - aL); their sum is
    // 255 times the result's alpha and at most 255 * 255, so colour * sum fits in 32 bits.
    const uint32_t layerWeight = l[a] * kOpaque;
    const uint32_t glowWeight = g[a] * (kOpaque - l[a]);
    const uint32_t sum = layerWeight + glowWeight;
    if (sum == 0) continue;  // both transparent: the glow pixel stays as it is
    for (size_t c = first; c < first + 3; ++c) g[c] = DivideRounded(l[c] * layerWeight + g[c] * glowWeight, sum);
    g[a] = DivideRounded(sum, kOpaque);
  }
}

template <PixelOrder kOrder>
void FlattenRunPlain(velmora::Pixel background, uint8_t* p, size_t count) {
  using L = Layout<kOrder>;
  constexpr size_t a = L::kAlpha, first = L::kFirstColour;
  // The backdrop's channels at their pixel's places (the alpha's unused).
  uint32_t backdrop[kBytesPerPixel] = {};
  backdrop[L::kPlaces.red] = background.red;
  backdrop[L::kPlaces.green] = background.green;
  backdrop[L::kPlaces.blue] = background.blue;
  for (size_t i = 0; i < count; ++i, p += kBytesPerPixel) {
    const uint32_t alpha = p[a];
    for (size_t c = first; c < first + 3; ++c) {
      p[c] = DivideRounded(p[c] * alpha + backdrop[c] * (kOpaque - alpha), kOpaque);
    }
    p[a] = kOpaque;
  }
}

#if OG_COMPOSITE_SSE2
// Exact quotients in single precision: every numerator below, n = c_L w_L + c_G w_G + floor(s / 2)
// <= 255 * 65025 + 32512 < 2^24, and every product and sum on the way to it, is a whole number that
// a float holds exactly. For a divisor d <= 65025 and a quotient q = n / d < 256, a q that is not
// whole lies at least 1 / d >= 1.53e-5 below the next whole number, while the division rounds by
// at most half a unit in the last place, 2^-17 = 7.6e-6 below 256: truncating the rounded quotient
// gives floor(n / d) exactly, as the integer division does.
__m128 ChannelAsFloat(__m128i pixels, int shift) {
  return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, shift), _mm_set1_epi32(0xFF)));
}

template <PixelOrder kOrder>
void CompositeRunSse2(const uint8_t* l, uint8_t* g, size_t count) {
  using L = Layout<kOrder>;
  const __m128 opaque = _mm_set1_ps(static_cast<float>(kOpaque));
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(kOpaque << L::kAlphaShift));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i layer = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + kBytesPerPixel * i));
    // Four clear layer pixels leave the glow as it is (weight 0: colour cG aG 255 / (aG 255) and
    // alpha aG exactly); four opaque ones replace it (the glow's weight is 0: the layer's bytes).
    // Most of a layer is one or the other.
    const __m128i layerAlphaBits = _mm_and_si128(layer, alphaBits);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(layerAlphaBits, _mm_setzero_si128())) == 0xFFFF) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(layerAlphaBits, alphaBits)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(g + kBytesPerPixel * i), layer);
      continue;
    }
    const __m128i glow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + kBytesPerPixel * i));
    const __m128 layerAlpha = ChannelAsFloat(layer, L::kAlphaShift);
    const __m128 glowAlpha = ChannelAsFloat(glow, L::kAlphaShift);
    const __m128 layerWeight = _mm_mul_ps(layerAlpha, opaque);
    const __m128 glowWeight = _mm_mul_ps(glowAlpha, _mm_sub_ps(opaque, layerAlpha));
    const __m128 sum = _mm_add_ps(layerWeight, glowWeight);
    // floor(sum / 2) as the plain loop's integer halving; a zero sum divides by one, then is masked.
    const __m128 rounding = _mm_cvtepi32_ps(_mm_srli_epi32(_mm_cvttps_epi32(sum), 1));
    const __m128 divisor = _mm_max_ps(sum, _mm_set1_ps(1.0f));
    __m128i blended = _mm_slli_epi32(_mm_cvttps_epi32(_mm_div_ps(_mm_add_ps(sum, _mm_set1_ps(127.0f)), opaque)),
                                     L::kAlphaShift);
    for (int shift = L::kFirstColourShift; shift < L::kFirstColourShift + 24; shift += 8) {
      const __m128 numerator = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ChannelAsFloat(layer, shift), layerWeight),
                                                     _mm_mul_ps(ChannelAsFloat(glow, shift), glowWeight)),
                                          rounding);
      blended = _mm_or_si128(blended, _mm_slli_epi32(_mm_cvttps_epi32(_mm_div_ps(numerator, divisor)), shift));
    }
    // Both transparent: the glow pixel stays as it is.
    const __m128i keep = _mm_castps_si128(_mm_cmplt_ps(sum, half));
    const __m128i result = _mm_or_si128(_mm_and_si128(keep, glow), _mm_andnot_si128(keep, blended));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + kBytesPerPixel * i), result);
  }
  CompositeRunPlain<kOrder>(l + kBytesPerPixel * i, g + kBytesPerPixel * i, count - i);
}

// floor(y / 255) for every 16-bit y is (y * 0x8081) >> 23: 0x8081 / 2^23 exceeds 1/255 by less
// than 1 / (255 * 2^16), too little to carry any y < 2^16 past the next multiple of 255.
constexpr uint16_t kDivide255Multiplier = 0x8081;
constexpr int kDivide255Shift = 23 - 16;  // after the multiply's high half

template <PixelOrder kOrder>
void FlattenRunSse2(velmora::Pixel background, uint8_t* p, size_t count) {
  using L = Layout<kOrder>;
  // The backdrop in 16-bit lanes, in the pixels' channel order (the alpha's lane unused).
  int16_t lanes[kBytesPerPixel] = {};
  lanes[L::kPlaces.red] = background.red;
  lanes[L::kPlaces.green] = background.green;
  lanes[L::kPlaces.blue] = background.blue;
  const __m128i backdrop =
      _mm_setr_epi16(lanes[0], lanes[1], lanes[2], lanes[3], lanes[0], lanes[1], lanes[2], lanes[3]);
  const __m128i opaque = _mm_set1_epi16(static_cast<int16_t>(kOpaque));
  const __m128i roundingHalf = _mm_set1_epi16(static_cast<int16_t>(kOpaque / 2));
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(kOpaque << L::kAlphaShift));
  const __m128i zero = _mm_setzero_si128();
  // The shuffle that copies lane kAlpha of each group of four to all four.
  constexpr int kAlphaEverywhere = static_cast<int>(L::kAlpha * 0x55);
  const auto flattenTwo = [&](__m128i pixels) {  // two pixels in 16-bit lanes
    // Each pixel's alpha in all four of its lanes.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, kAlphaEverywhere), kAlphaEverywhere);
    // c a + b (255 - a) <= 255 * 255 and + 127 stay below 2^16: unsigned 16-bit lanes hold them.
    const __m128i mixed = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(pixels, alpha),
                                                      _mm_mullo_epi16(backdrop, _mm_sub_epi16(opaque, alpha))),
                                        roundingHalf);
    return _mm_srli_epi16(_mm_mulhi_epu16(mixed, _mm_set1_epi16(static_cast<int16_t>(kDivide255Multiplier))),
                          kDivide255Shift);
  };
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint8_t* at = p + kBytesPerPixel * i;
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i low = flattenTwo(_mm_unpacklo_epi8(pixels, zero));
    const __m128i high = flattenTwo(_mm_unpackhi_epi8(pixels, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(_mm_packus_epi16(low, high), alphaBytes));
  }
  FlattenRunPlain<kOrder>(background, p + kBytesPerPixel * i, count - i);
}
#endif

}  // namespace

void CompositeRun(CompositeLoop loop, const uint8_t* layer, uint8_t* glow, size_t count, PixelOrder order) {
  InOrder(order, [&](auto inOrder) {
    constexpr PixelOrder kOrder = decltype(inOrder)::value;
#if OG_COMPOSITE_SSE2
    if (loop == CompositeLoop::Vector) return CompositeRunSse2<kOrder>(layer, glow, count);
#endif
    static_cast<void>(loop);
    CompositeRunPlain<kOrder>(layer, glow, count);
  });
}

void FlattenRun(CompositeLoop loop, velmora::Pixel background, uint8_t* pixels, size_t count, PixelOrder order) {
  InOrder(order, [&](auto inOrder) {
    constexpr PixelOrder kOrder = decltype(inOrder)::value;
#if OG_COMPOSITE_SSE2
    if (loop == CompositeLoop::Vector) return FlattenRunSse2<kOrder>(background, pixels, count);
#endif
    static_cast<void>(loop);
    FlattenRunPlain<kOrder>(background, pixels, count);
  });
}

void CompositeLayerOverRows(const minihost::RgbaImage& layer, int32_t originX, int32_t originY, uint8_t* glow,
                            int32_t glowWidth, int32_t glowHeight, int32_t firstRow, int32_t endRow, PixelOrder order) {
  // The part of the layer that lands inside the glow's rows [firstRow, endRow), in layer
  // coordinates; widened, since origins may be negative.
  const int64_t firstX = originX < 0 ? -int64_t{originX} : 0;
  const int64_t endX = std::min<int64_t>(layer.width, int64_t{glowWidth} - originX);
  const int64_t firstY = std::max<int64_t>(originY < 0 ? -int64_t{originY} : 0, int64_t{firstRow} - originY);
  const int64_t endY =
      std::min({int64_t{layer.height}, int64_t{glowHeight} - originY, int64_t{endRow} - originY});
  if (endX <= firstX) return;
  const size_t runPixels = static_cast<size_t>(endX - firstX);
  for (int64_t y = firstY; y < endY; ++y) {
    const uint8_t* top = layer.pixels.data() + static_cast<size_t>(y * layer.width + firstX) * kBytesPerPixel;
    uint8_t* bottom = glow + static_cast<size_t>((y + originY) * glowWidth + firstX + originX) * kBytesPerPixel;
    CompositeRun(CompositeLoop::Vector, top, bottom, runPixels, order);
  }
}

void CompositeLayerOverGlow(const minihost::RgbaImage& layer, int32_t originX, int32_t originY,
                            minihost::RgbaImage* glow, PixelOrder order) {
  // The glow's rows that the layer reaches, in bands of them.
  const int64_t firstRow = std::max<int64_t>(originY, 0);
  const int64_t endRow = std::min<int64_t>(int64_t{layer.height} + originY, glow->height);
  const int64_t runPixels =
      std::min<int64_t>(layer.width, int64_t{glow->width} - originX) - (originX < 0 ? -int64_t{originX} : 0);
  if (endRow <= firstRow || runPixels <= 0) return;
  minihost::ForEachRowBand(endRow - firstRow, runPixels, [&](int64_t first, int64_t end) {
    CompositeLayerOverRows(layer, originX, originY, glow->pixels.data(), glow->width, glow->height,
                           static_cast<int32_t>(firstRow + first), static_cast<int32_t>(firstRow + end), order);
  });
}

void FlattenOnto(velmora::Pixel background, minihost::RgbaImage* image, PixelOrder order) {
  const size_t width = static_cast<uint32_t>(std::max(image->width, 0));
  const size_t rows = width == 0 ? 0 : image->pixels.size() / (kBytesPerPixel * width);
  const auto flattenRows = [&](int64_t first, int64_t end) {
    uint8_t* firstPixel = image->pixels.data() + static_cast<size_t>(first) * width * kBytesPerPixel;
    FlattenRun(CompositeLoop::Vector, background, firstPixel, static_cast<size_t>(end - first) * width, order);
  };
  minihost::ForEachRowBand(static_cast<int64_t>(rows), static_cast<int64_t>(width), flattenRows);
}

}  // namespace glow
