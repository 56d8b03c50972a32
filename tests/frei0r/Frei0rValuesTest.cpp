// frei0r's values onto the effect's, from worked examples: the rounding of a unit value times a
// declared maximum to 16.16, the clamps, the colour channels and the bool.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Frei0rValues.h"

namespace ogfrei0r {
namespace {

constexpr int32_t kOne = velmora::kFixedOne;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

velmora::FixedSliderValue Slider(int32_t low, int32_t high) {
  velmora::FixedSliderValue slider{};
  slider.validMin = low;
  slider.validMax = high;
  return slider;
}

TEST(Frei0rValues, SliderValuesAreTheUnitTimesTheMaximumRoundedHalfAway) {
  const struct {
    double unit;
    int32_t low, high;
    int32_t fixed;
  } kCases[] = {
      {0.24, 0, 50 * kOne, 12 * kOne},            // 12 px of a 50 px range
      {0.25, 0, 600 * kOne, 150 * kOne},          // 150 percent of 600
      {0.07, 0, 50 * kOne, 3 * kOne + kOne / 2},  // a Blur that is not whole
      {1.0, 0, 50 * kOne, 50 * kOne},
      {0.0, 0, 50 * kOne, 0},
      // Half a 16.16 step rounds away from zero: 1.5 / 3276800 of 50 is 1.5 steps.
      {1.5 / (50.0 * kOne), 0, 50 * kOne, 2},
      {1.4999 / (50.0 * kOne), 0, 50 * kOne, 1},
      {1.5 / (50.0 * kOne), -50 * kOne, 50 * kOne, 2},
      {-1.5 / (50.0 * kOne), -50 * kOne, 50 * kOne, -2},
      // Clamped to the declared range, whatever the double.
      {1.01, 0, 50 * kOne, 50 * kOne},
      {-0.5, 0, 50 * kOne, 0},
      {-0.5, 2 * kOne, 50 * kOne, 2 * kOne},
      {1e300, 0, 50 * kOne, 50 * kOne},
      {kInfinity, 0, 50 * kOne, 50 * kOne},
      {-kInfinity, 0, 50 * kOne, 0},
      {kNan, kOne, 50 * kOne, kOne},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SliderFromUnit(c.unit, Slider(c.low, c.high)), c.fixed) << c.unit << " of " << c.high;
  }
}

TEST(Frei0rValues, EverySliderValueReadsBackAsTheUnitThatGivesIt) {
  const velmora::FixedSliderValue blur = Slider(0, 50 * kOne);
  for (int32_t fixed = 0; fixed <= 50 * kOne; fixed += 97) {
    ASSERT_EQ(SliderFromUnit(UnitFromSlider(fixed, blur), blur), fixed);
  }
  EXPECT_EQ(UnitFromSlider(5 * kOne, blur), 0.1);
  EXPECT_EQ(UnitFromSlider(kOne, Slider(0, 0)), 0.0);
}

TEST(Frei0rValues, ColourChannelsAreClampedScaledAndRounded) {
  const struct {
    frei0r::Color color;
    uint8_t red, green, blue;
  } kCases[] = {
      {{1.0f, 136.0f / 255.0f, 0.0f}, 255, 136, 0},
      {{0.5f, 0.498f, 0.502f}, 128, 127, 128},  // 127.5 rounds up; 126.99 and 128.01 to nearest
      {{-1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()}, 0, 255, 0},
      {{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1e-9f}, 255, 0, 0},
  };
  for (const auto& c : kCases) {
    const velmora::Pixel pixel = PixelFromColor(c.color);
    EXPECT_EQ(pixel.red, c.red);
    EXPECT_EQ(pixel.green, c.green);
    EXPECT_EQ(pixel.blue, c.blue);
    EXPECT_EQ(pixel.alpha, 255);
  }
  for (int channel = 0; channel < 256; ++channel) {
    const auto byte = static_cast<uint8_t>(channel);
    const velmora::Pixel back = PixelFromColor(ColorFromPixel(velmora::Pixel{255, byte, byte, byte}));
    ASSERT_EQ(back.red, byte);
  }
}

TEST(Frei0rValues, BoolsAreOnFromOneHalf) {
  EXPECT_TRUE(BoolFromValue(1.0));
  EXPECT_TRUE(BoolFromValue(0.5));
  EXPECT_FALSE(BoolFromValue(0.49));
  EXPECT_FALSE(BoolFromValue(0.0));
  EXPECT_FALSE(BoolFromValue(kNan));
}

}  // namespace
}  // namespace ogfrei0r
