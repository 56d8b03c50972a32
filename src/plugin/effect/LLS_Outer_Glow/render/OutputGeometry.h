// Output geometry: how far the glow reaches past the layer at the rendered
// resolution, the output size asked of the host, where the layer lies in it, and
// the blur distance handed to the engine. Small pure functions of host values;
// each name says how it rounds. All of it in double precision, as the host's own
// render scales are ratios.
#pragma once

#include <cmath>
#include <cstdint>

#include "blur/FixedPoint.h"
#include "host/HostRecords.h"

namespace lls {

// Largest side asked of the host, tested against side × render-scale denominator (see CapOutputSide).
inline constexpr uint32_t kOutputSideCap = velmora::kMaxBufferSide;

// The host's 16.16 and the engine's are one format: a Blur value reaches the engine unconverted.
static_assert(velmora::kFixedOne == kFixed16One, "the host's and the engine's 16.16 must agree");

// Truncates toward zero to a signed 32-bit value. Only render scales that no host sends (a zero
// denominator, a vast numerator) leave the range; such a value saturates at the nearer end and NaN
// becomes 0, where a plain conversion would be undefined.
inline int32_t TruncateToInt32(double value) {
  // Every double strictly between these two truncates to a representable value.
  constexpr double kBelowMin = -2147483649.0;
  constexpr double kAboveMax = 2147483648.0;
  if (std::isnan(value)) return 0;
  if (value <= kBelowMin) return INT32_MIN;
  if (value >= kAboveMax) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// One scale for both axes: the mean of the horizontal and vertical render scales, the
// numerators read as signed and the denominators as unsigned.
inline double MeanRenderScale(const velmora::InputRecord& input) {
  const double horizontal = static_cast<double>(input.downsampleXNum) / static_cast<double>(input.downsampleXDen);
  const double vertical = static_cast<double>(input.downsampleYNum) / static_cast<double>(input.downsampleYDen);
  return (horizontal + vertical) * 0.5;
}

// A 16.16 distance in full-resolution pixels as a plain number of pixels.
inline double FixedToPixels(int32_t fixed) { return static_cast<double>(fixed) / velmora::kFixedOne; }

// Twice the blur distance in output pixels: how much each axis of the output grows.
inline double GrowthInOutputPixels(double meanScale, int32_t blur) {
  const double blurPixels = FixedToPixels(blur);
  return meanScale * (blurPixels + blurPixels);
}

// The layer's side plus one plus the growth, truncated toward zero.
inline int32_t GrownSideTruncated(int32_t layerSide, double growth) {
  return TruncateToInt32(static_cast<double>(WrapAdd(layerSide, 1)) + growth);
}

// A side whose product with the render-scale denominator (32-bit, read unsigned) passes the cap
// becomes the cap itself, not the cap divided by the denominator: at a reduced resolution such an
// output is larger than needed, which wastes room but loses nothing. Read unsigned, a negative
// side is capped too.
inline int32_t CapOutputSide(int32_t side, uint32_t denominator) {
  const uint32_t product = static_cast<uint32_t>(side) * denominator;  // wraps as the host's 32-bit product does
  return product > kOutputSideCap ? static_cast<int32_t>(kOutputSideCap) : side;
}

// Room on the left and above the layer: half the growth, truncated toward zero. The room on the
// right and below is at least one pixel more.
inline int32_t OriginTruncated(double growth) { return TruncateToInt32(growth * 0.5); }

// The Blur value scaled to output pixels, in 16.16, rounded half away from zero: the only value
// of the render rounded to nearest.
inline int32_t ScaledBlurRoundedHalfAway(double meanScale, int32_t blur) {
  const double scaled = meanScale * FixedToPixels(blur);
  return TruncateToInt32(scaled * velmora::kFixedOne + (scaled < 0.0 ? -0.5 : 0.5));
}

}  // namespace lls
