// The encoder's cases, each from a fixed seed.
#include "EncoderCases.h"

#include <cmath>
#include <cstdint>
#include <random>

#include "TestPng.h"

namespace outerglow::testing {
namespace {

// The standard fixes mt19937's sequence, so a seed gives the same pixels on every platform. Alpha
// is random like the colours.
minihost::RgbaImage Noise(int32_t width, int32_t height, uint32_t seed) {
  minihost::RgbaImage image{width, height, std::vector<uint8_t>(size_t{4} * static_cast<uint32_t>(width) *
                                                                 static_cast<uint32_t>(height))};
  std::mt19937 random(seed);
  for (uint8_t& byte : image.pixels) byte = static_cast<uint8_t>(random());
  return image;
}

// One colour, the alpha falling off smoothly from a centre: what the effect writes.
minihost::RgbaImage Glow(int32_t width, int32_t height) {
  minihost::RgbaImage image{width, height, {}};
  image.pixels.reserve(size_t{4} * static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Distance is measured in units of half the shorter side. At 1200 x 700 the radius is 350,
      // so a pixel 175 from the centre has distance 0.5 and alpha lround(127.5) = 128.
      const double distance = std::hypot(x - width / 2.0, y - height / 2.0) / (0.5 * std::min(width, height));
      // Past the radius 1 - distance is negative, and the cast to a byte would wrap it into a
      // visible alpha; hence the explicit 0.
      const auto alpha = static_cast<uint8_t>(distance >= 1 ? 0 : std::lround(255 * (1 - distance)));
      image.pixels.insert(image.pixels.end(), {250, 250, 190, alpha});
    }
  }
  return image;
}

}  // namespace

// Sizes, seeds and names are fixed, so a failure can be repeated from its case name alone.
std::vector<EncoderCase> EncoderCases() {
  return {
      {"one-pixel", Noise(1, 1, 1)},
      {"small-pattern", PatternLayer(37, 23, 2)},
      {"narrow-tall-several-strips", Noise(7, 30000, 3)},
      {"widest-layer-three-rows-a-strip", PatternLayer(30000, 8, 4)},
      {"noise-several-strips", Noise(700, 300, 5)},
      {"smooth-glow-many-strips", Glow(1200, 700)},
      {"transparent", minihost::RgbaImage{300, 500, std::vector<uint8_t>(size_t{4} * 300 * 500, 0)}},
  };
}

}  // namespace outerglow::testing
