// Straight-alpha compositing in 8-bit integers, every quotient rounded to nearest.
#include "Composite.h"

#include <algorithm>
#include <cstddef>

namespace outerglow {
namespace {

// Full coverage of an 8-bit alpha.
constexpr uint32_t kOpaque = 255;

uint8_t DivideRounded(uint32_t numerator, uint32_t denominator) {
  return static_cast<uint8_t>((numerator + denominator / 2) / denominator);
}

}  // namespace

void CompositeLayerOverGlow(const minihost::RgbaImage& layer, int32_t originX, int32_t originY,
                            minihost::RgbaImage* glow) {
  // The part of the layer that lands inside the glow, in layer coordinates.
  const int32_t firstX = originX < 0 ? -originX : 0;
  const int32_t firstY = originY < 0 ? -originY : 0;
  const int64_t endXWide = std::min<int64_t>(layer.width, int64_t{glow->width} - originX);
  const int64_t endYWide = std::min<int64_t>(layer.height, int64_t{glow->height} - originY);
  const int32_t endX = static_cast<int32_t>(endXWide);
  const int32_t endY = static_cast<int32_t>(endYWide);
  for (int32_t y = firstY; y < endY; ++y) {
    const uint8_t* top = layer.pixels.data() + (size_t{static_cast<uint32_t>(y)} * static_cast<uint32_t>(layer.width)) * 4;
    uint8_t* bottom = glow->pixels.data() +
                      (size_t{static_cast<uint32_t>(y + originY)} * static_cast<uint32_t>(glow->width)) * 4;
    for (int32_t x = firstX; x < endX; ++x) {
      const uint8_t* l = top + size_t{static_cast<uint32_t>(x)} * 4;
      uint8_t* g = bottom + size_t{static_cast<uint32_t>(x + originX)} * 4;
      // Weights scaled by 255: the layer's aL * 255 and the glow's aG * (255 - aL); their sum is
      // 255 times the result's alpha and at most 255 * 255, so colour * sum fits in 32 bits.
      const uint32_t layerWeight = l[3] * kOpaque;
      const uint32_t glowWeight = g[3] * (kOpaque - l[3]);
      const uint32_t sum = layerWeight + glowWeight;
      if (sum == 0) continue;  // both transparent: the glow pixel stays as it is
      for (size_t c = 0; c < 3; ++c) g[c] = DivideRounded(l[c] * layerWeight + g[c] * glowWeight, sum);
      g[3] = DivideRounded(sum, kOpaque);
    }
  }
}

void FlattenOnto(velmora::Pixel background, minihost::RgbaImage* image) {
  const uint32_t backdrop[3] = {background.red, background.green, background.blue};
  for (size_t i = 0; i + 3 < image->pixels.size(); i += 4) {
    uint8_t* p = image->pixels.data() + i;
    const uint32_t alpha = p[3];
    for (size_t c = 0; c < 3; ++c) p[c] = DivideRounded(p[c] * alpha + backdrop[c] * (kOpaque - alpha), kOpaque);
    p[3] = kOpaque;
  }
}

}  // namespace outerglow
