// A naive reference of the whole effect, written straight from its formulas and
// sharing nothing with the module: the output geometry, the layer placed at its
// origin and clipped, the tent blur as direct weighted sums (samples outside the
// plane count as 0, from the blur suite's reference), the intensity gain, and the
// glow colour on every pixel.
// Slow on purpose: every sample is summed afresh.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "reference/ReferenceTentBlur.h"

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

// The tent blur of a W × H plane of alpha samples at the engine's radius and gain: the blur
// engine's own direct-sum reference, shared so that the two suites check one formula.
inline std::vector<uint8_t> TentBlur(const std::vector<uint8_t>& plane, int32_t width, int32_t height,
                                     int32_t scaledBlur, int32_t intensity) {
  return reference::ReferenceTentBlur(plane.data(), width, height, scaledBlur, intensity);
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
