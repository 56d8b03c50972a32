// A naive reference of the whole effect, written straight from its formulas and
// sharing nothing with the module: the output geometry, the layer placed at its
// origin and clipped, the tent blur as direct weighted sums (samples outside the
// plane count as 0), the intensity gain, and the glow colour on every pixel.
// Slow on purpose: every sample is summed afresh.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace render_reference {

// A render scale: numerator over denominator on each axis.
struct Scale {
  int32_t xNum = 1;
  uint32_t xDen = 1;
  int32_t yNum = 1;
  uint32_t yDen = 1;
};

struct Geometry {
  int32_t width;
  int32_t height;
  int32_t originX;
  int32_t originY;
};

// A rectangle with right and bottom exclusive.
struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

inline double MeanScale(const Scale& s) {
  return (static_cast<double>(s.xNum) / static_cast<double>(s.xDen) +
          static_cast<double>(s.yNum) / static_cast<double>(s.yDen)) / 2.0;
}

// The side asked of the host: layer + 1 + twice the blur in output pixels, truncated; 30000 once
// side × denominator passes 30000. The origin is half the growth, truncated.
inline Geometry FrameGeometry(int32_t layerWidth, int32_t layerHeight, int32_t blur, const Scale& s) {
  const double growth = 2.0 * MeanScale(s) * (blur / 65536.0);
  auto side = [&](int32_t layerSide, uint32_t den) {
    const auto grown = static_cast<int64_t>(std::trunc(layerSide + 1 + growth));
    return grown * den > 30000 ? 30000 : static_cast<int32_t>(grown);
  };
  const auto origin = static_cast<int32_t>(std::trunc(growth / 2.0));
  return {side(layerWidth, s.xDen), side(layerHeight, s.yDen), origin, origin};
}

// The blur handed to the engine: Blur × mean scale in 16.16, rounded half away from zero.
inline int32_t ScaledBlur(int32_t blur, const Scale& s) {
  return static_cast<int32_t>(std::round(MeanScale(s) * blur));
}

// The engine's radius: the blur in pixels with any fraction of at least 2/65536 rounded up, 2 to 50.
inline int32_t Radius(int32_t scaledBlur) {
  const int64_t pixels = (static_cast<int64_t>(scaledBlur) + 65534) / 65536;
  return static_cast<int32_t>(std::clamp<int64_t>(pixels, 2, 50));
}

// The vertical gain, 20 fraction bits: (1 + intensity / 100 %) / (r·r), the scale truncated to
// 16.16 first, as the engine defines it.
inline int32_t Gain(int32_t radius, int32_t intensity) {
  const double scale = 65536 - std::trunc(intensity / -100.0);
  return static_cast<int32_t>(std::trunc(scale / 65536 / (radius * radius) * 1048576 + 0.5));
}

// The tent blur of a W × H plane of alpha samples at the engine's radius and gain.
inline std::vector<uint8_t> TentBlur(const std::vector<uint8_t>& plane, int32_t width, int32_t height,
                                     int32_t scaledBlur, int32_t intensity) {
  const int32_t r = Radius(scaledBlur);
  const int64_t gain = Gain(r, intensity);
  auto weight = [r](int32_t k) { return static_cast<int64_t>(r - std::abs(k)); };
  // Horizontal: floor(256 × tent sum / r²), at most 255.0 in 8.8.
  std::vector<int64_t> intermediate(plane.size());
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      int64_t sum = 0;
      for (int32_t k = 1 - r; k < r; ++k) {
        if (x + k >= 0 && x + k < width) sum += weight(k) * plane[static_cast<size_t>(y * width + x + k)];
      }
      intermediate[static_cast<size_t>(y * width + x)] = std::min<int64_t>(65280, 256 * sum / (r * r));
    }
  }
  // Vertical: the tent sum of the 8.8 samples, its fraction dropped, times the gain, rounded, at most 255.
  std::vector<uint8_t> result(plane.size());
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      int64_t sum = 0;
      for (int32_t k = 1 - r; k < r; ++k) {
        if (y + k >= 0 && y + k < height) sum += weight(k) * intermediate[static_cast<size_t>((y + k) * width + x)];
      }
      const int64_t value = ((sum / 256) * gain + 524288) / 1048576;
      result[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(std::min<int64_t>(255, value));
    }
  }
  return result;
}

// A W × H output holding the layer's `extent` (in layer coordinates) moved by the origin: each
// output pixel takes the layer pixel it covers, if that lies in the extent; the rest stays `blank`.
// `Sample` is one alpha byte or a whole pixel.
template <typename Sample>
std::vector<Sample> Placed(const std::vector<Sample>& layer, int32_t layerWidth, const Rect& extent,
                           int32_t originX, int32_t originY, int32_t width, int32_t height, Sample blank = {}) {
  std::vector<Sample> placed(static_cast<size_t>(width) * static_cast<size_t>(height), blank);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t lx = x - originX;
      const int32_t ly = y - originY;
      if (lx >= extent.left && lx < extent.right && ly >= extent.top && ly < extent.bottom) {
        placed[static_cast<size_t>(y * width + x)] = layer[static_cast<size_t>(ly * layerWidth + lx)];
      }
    }
  }
  return placed;
}

// The glow's alpha for a placed alpha plane: the blurred plane, or the plane itself at Blur 0.
inline std::vector<uint8_t> GlowAlpha(const std::vector<uint8_t>& placed, int32_t width, int32_t height,
                                      int32_t blur, int32_t intensity, const Scale& s) {
  if (blur == 0) return placed;
  return TentBlur(placed, width, height, ScaledBlur(blur, s), intensity);
}

}  // namespace render_reference
