// The mappings between frei0r's values and the effect's.
#include "Frei0rValues.h"

#include <cmath>

namespace ogfrei0r {
namespace {

// An 8-bit channel's largest value, which is also an opaque alpha.
constexpr double kChannelMax = 255.0;
constexpr uint8_t kOpaqueAlpha = 255;

uint8_t ChannelFromUnit(float unit) {
  // NaN fails both comparisons and stays 0; the clamp keeps lround within 0...255.
  double clamped = 0.0;
  if (unit > 0.0f) clamped = unit < 1.0f ? double{unit} : 1.0;
  return static_cast<uint8_t>(std::lround(clamped * kChannelMax));
}

}  // namespace

int32_t SliderFromUnit(double value, const velmora::FixedSliderValue& slider) {
  // The declared maximum is 16.16 already, so the product is the value in 16.16 units (rounded
  // once, to a double's 53 bits). Clamped as a double first, so that no conversion overflows.
  const double fixed = std::round(value * slider.validMax);
  if (!(fixed >= slider.validMin)) return slider.validMin;  // NaN too
  if (fixed >= slider.validMax) return slider.validMax;
  return static_cast<int32_t>(fixed);
}

double UnitFromSlider(int32_t fixed, const velmora::FixedSliderValue& slider) {
  if (slider.validMax <= 0) return 0.0;
  return static_cast<double>(fixed) / static_cast<double>(slider.validMax);
}

velmora::Pixel PixelFromColor(const frei0r::Color& color) {
  velmora::Pixel pixel{};
  pixel.alpha = kOpaqueAlpha;
  pixel.red = ChannelFromUnit(color.r);
  pixel.green = ChannelFromUnit(color.g);
  pixel.blue = ChannelFromUnit(color.b);
  return pixel;
}

frei0r::Color ColorFromPixel(const velmora::Pixel& pixel) {
  return frei0r::Color{static_cast<float>(pixel.red / kChannelMax), static_cast<float>(pixel.green / kChannelMax),
                       static_cast<float>(pixel.blue / kChannelMax)};
}

bool BoolFromValue(double value) { return value >= 0.5; }

}  // namespace ogfrei0r
