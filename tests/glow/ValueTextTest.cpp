// The numbers and colours settings are written in: decimal to 16.16 rounding exactly, 16.16 back
// to decimal, colours in every form people write, render scales.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "glow/ColourText.h"
#include "glow/ValueText.h"

namespace glow {
namespace {

// Checks the conversions between written settings and the values used inside: decimals to and from
// 16.16 fixed point, colours to pixels, and fractions to render scales. Each test stands alone and
// shares no state. Most run a table of accepted texts with their expected values, then a list of
// near misses that must be refused. The rounding of decimals is also tried on generated half-way
// points, built with integer arithmetic so that the expected result is exact.
TEST(DecimalToFixed, WorkedExamples) {
  // A 16.16 value counts steps of 1/65536, so 2.5 becomes 2.5 * 65536 = 163840. The two limits are
  // not symmetric: -32768 is exactly the smallest int32_t, while the largest value lies one step
  // below 32768.
  const struct {
    const char* text;
    int32_t fixed;
  } kCases[] = {
      {"0", 0},
      {"5", 327680},
      {"50", 3276800},
      {"50.0", 3276800},
      {"600", 39321600},
      {"2.5", 163840},
      {"+2.5", 163840},
      {"-2.5", -163840},
      {".5", 32768},
      {"3.", 196608},
      {"007.25", 475136},
      {"-0", 0},
      {"1.6666666666666667", 109227},  // 109226.67 rounds up
      {"0.1", 6554},                    // 6553.6
      {"32767.99998474121", std::numeric_limits<int32_t>::max()},
      {"-32768", std::numeric_limits<int32_t>::min()},
      // Half of the smallest step, 1/131072, written out exactly: halves go away from zero.
      {"0.00000762939453125", 1},
      {"-0.00000762939453125", -1},
      {"0.00000762939453124999999", 0},
      {"0.000007629394531250000001", 1},
  };
  for (const auto& c : kCases) {
    // 12345 is not an expected result in the table, so a call that returns true without writing is
    // caught.
    int32_t fixed = 12345;
    EXPECT_TRUE(DecimalToFixedRoundHalfAway(c.text, &fixed)) << c.text;
    EXPECT_EQ(fixed, c.fixed) << c.text;
  }
}

TEST(DecimalToFixed, RefusesOtherTextAndOverflow) {
  // A digit is needed on at least one side of the point, so "." fails where ".5" and "3." pass.
  // -32768.00001 lies about 0.66 of a step below the minimum and would round to a value that does
  // not fit.
  for (const char* text : {"", ".", "-", "+", "abc", "1e3", "1.2.3", "5px", " 5", "5 ", "--5", "32768",
                           "-32768.00001", "99999999999999999999"}) {
    int32_t fixed = 0;
    EXPECT_FALSE(DecimalToFixedRoundHalfAway(text, &fixed)) << text;
  }
}

// Every half-way point (2k + 1) / 131072 has an exact 17-digit decimal form; around it, one
// digit's difference far down the fraction must decide the rounding.
TEST(DecimalToFixed, HalfWayPointsDecideExactlyAtAnyDepth) {
  std::mt19937 random(7);
  // The upper bound is 2^31 - 2, so that below + 1 is at most 2^31 - 1 and still fits in int32_t.
  std::uniform_int_distribution<uint32_t> units(0, (1u << 31) - 2);
  for (int trial = 0; trial < 2000; ++trial) {
    const uint32_t below = units(random);  // the 16.16 value just below the half-way point
    const uint64_t whole = below >> 16;
    // (below + 1/2) / 65536 = whole + (2 * (below mod 65536) + 1) * 5^17 / 10^17.
    const uint64_t fraction = (2 * uint64_t{below & 0xFFFF} + 1) * 762939453125ULL;
    // to_string drops leading zeros, which must be put back to make 17 places. For below = 0 the
    // fraction is 762939453125, 12 digits, and five zeros give 0.00000762939453125, which is
    // 1/131072. The largest fraction, 131071 * 5^17, is under 10^17, so the padding length cannot
    // go negative.
    std::string digits = std::to_string(fraction);
    digits = std::string(17 - digits.size(), '0') + digits;
    const std::string half = std::to_string(whole) + "." + digits;
    // One unit less in the 17th digit, then nines: still just below the half-way point.
    std::string lessDigits = std::to_string(fraction - 1);
    // The fraction is at least 5^17, so subtracting 1 cannot wrap. With 99999 appended, the text
    // is 10^-22 below the half-way point.
    lessDigits = std::string(17 - lessDigits.size(), '0') + lessDigits;
    const std::string justBelow = std::to_string(whole) + "." + lessDigits + "99999";

    const int32_t up = static_cast<int32_t>(below + 1);
    const int32_t down = static_cast<int32_t>(below);
    int32_t fixed = 0;
    ASSERT_TRUE(DecimalToFixedRoundHalfAway(half, &fixed));
    EXPECT_EQ(fixed, up) << half;
    // Halves go away from zero, so the negative text must give the exact mirror, -up, and not the
    // next value upwards.
    ASSERT_TRUE(DecimalToFixedRoundHalfAway("-" + half, &fixed));
    EXPECT_EQ(fixed, -up) << half;
    ASSERT_TRUE(DecimalToFixedRoundHalfAway(justBelow, &fixed));
    EXPECT_EQ(fixed, down) << justBelow;
    ASSERT_TRUE(DecimalToFixedRoundHalfAway("-" + justBelow, &fixed));
    EXPECT_EQ(fixed, -down) << justBelow;
  }
}

TEST(FixedToDecimal, RoundsToTheDeclaredPlaces) {
  EXPECT_EQ(FixedToDecimal(3276800, 1), "50.0");
  EXPECT_EQ(FixedToDecimal(0, 1), "0.0");
  EXPECT_EQ(FixedToDecimal(39321600, 1), "600.0");
  EXPECT_EQ(FixedToDecimal(109227, 3), "1.667");
  EXPECT_EQ(FixedToDecimal(-163840, 0), "-3");  // -2.5 away from zero
  // -1/65536 rounds to zero at two places, and the result must not keep a minus sign.
  EXPECT_EQ(FixedToDecimal(-1, 2), "0.00");
  // The magnitude of this value, 2^31, does not fit in int32_t, so negating it in 32 bits would
  // overflow.
  EXPECT_EQ(FixedToDecimal(std::numeric_limits<int32_t>::min(), 1), "-32768.0");
}

TEST(ParseColour, ReadsTheFormsPeopleWrite) {
  // The three-digit form doubles each digit, so #f80 is FF 88 00. Six digits may come without the
  // hash, but three may not: "f80" is among the refusals below.
  const struct {
    const char* text;
    uint8_t red, green, blue;
  } kCases[] = {
      {"#f80", 0xFF, 0x88, 0x00},        {"#F80", 0xFF, 0x88, 0x00},     {"#0a1B2c", 0x0A, 0x1B, 0x2C},
      {"FAFABE", 0xFA, 0xFA, 0xBE},      {"rgb(255, 136, 0)", 255, 136, 0}, {"RGB(0,0,0)", 0, 0, 0},
      {"rgb( 1 , 2 , 3 )", 1, 2, 3},     {"orange", 0xFF, 0xA5, 0x00},   {"Orange", 0xFF, 0xA5, 0x00},
      {"REBECCAPURPLE", 0x66, 0x33, 0x99}, {"aliceblue", 0xF0, 0xF8, 0xFF}, {"yellowgreen", 0x9A, 0xCD, 0x32},
      {"grey", 0x80, 0x80, 0x80},        {"gray", 0x80, 0x80, 0x80},     {"navy", 0x00, 0x00, 0x80},
      {"fuchsia", 0xFF, 0x00, 0xFF},     {"lightgoldenrodyellow", 0xFA, 0xFA, 0xD2},
  };
  for (const auto& c : kCases) {
    // Alpha starts at 0, so finding 255 afterwards shows that the parser set it.
    velmora::Pixel p{};
    ASSERT_TRUE(ParseColour(c.text, &p)) << c.text;
    EXPECT_EQ(p.alpha, 255) << c.text;
    EXPECT_EQ(p.red, c.red) << c.text;
    EXPECT_EQ(p.green, c.green) << c.text;
    EXPECT_EQ(p.blue, c.blue) << c.text;
  }
  EXPECT_EQ(NamedColourCount(), 148u);  // the whole CSS list
  // The names listed (--list-colors) are the names read, in alphabetical order, and no more.
  for (size_t i = 0; i < NamedColourCount(); ++i) {
    velmora::Pixel p{};
    EXPECT_TRUE(ParseColour(NamedColourName(i), &p)) << NamedColourName(i);
    // The first name has no predecessor, and i - 1 would wrap round. The strict comparison also
    // rules out a name listed twice.
    if (i > 0) {
      EXPECT_LT(std::string(NamedColourName(i - 1)), std::string(NamedColourName(i)));
    }
  }
  // The index one past the last name gives null, so a caller can also walk the list until it ends.
  EXPECT_EQ(NamedColourName(NamedColourCount()), nullptr);
  for (const char* text : {"", "#", "f80", "#f8", "#f800", "#ff88000", "GGGGGG", "##FAFABE", "rgb(256, 0, 0)",
                           "rgb(1, 2)", "rgb(1, 2, 3, 4)", "rgb(-1, 0, 0)", "rgb(1 2 3)", "rgb(1, 2, 3", "rgba(1, 2, 3)",
                           "rgb(1.5, 2, 3)", "rgb(,,)", "orangey", "orang", "transparent", " red", "light blue"}) {
    // Starts from a recognisable pixel, so that a write made before the refusal would show in
    // alpha.
    velmora::Pixel p{1, 2, 3, 4};
    EXPECT_FALSE(ParseColour(text, &p)) << text;
    EXPECT_EQ(p.alpha, 1) << text << ": a refused colour leaves the pixel as it was";
  }
}

TEST(HexColour, ReadsSixDigitsWithOptionalHash) {
  velmora::Pixel p{};
  ASSERT_TRUE(ParseHexColour("FAFABE", &p));
  EXPECT_EQ(p.alpha, 255);
  EXPECT_EQ(p.red, 0xFA);
  EXPECT_EQ(p.green, 0xFA);
  EXPECT_EQ(p.blue, 0xBE);
  ASSERT_TRUE(ParseHexColour("#0a1B2c", &p));
  EXPECT_EQ(p.red, 0x0A);
  EXPECT_EQ(p.green, 0x1B);
  EXPECT_EQ(p.blue, 0x2C);
  // Only exactly six hex digits after at most one hash will do: five, seven, a second hash or
  // spaces between the digits are refused.
  for (const char* text : {"", "#", "FAFAB", "FAFABE0", "GGGGGG", "##FAFABE", "FA FA BE"}) {
    EXPECT_FALSE(ParseHexColour(text, &p)) << text;
  }
}

TEST(RenderScale, BothAxesOrEach) {
  RenderScale s;
  ASSERT_TRUE(ParseRenderScale("1/2", &s));
  EXPECT_EQ(s.xNum, 1);
  EXPECT_EQ(s.xDen, 2u);
  EXPECT_EQ(s.yNum, 1);
  EXPECT_EQ(s.yDen, 2u);
  // The same object is used again, so xDen must go from 2 back to 1: the second text has to
  // overwrite both axes.
  ASSERT_TRUE(ParseRenderScale("1/1,1/3", &s));
  EXPECT_EQ(s.xDen, 1u);
  EXPECT_EQ(s.yDen, 3u);
  ASSERT_TRUE(ParseRenderScale("2/4294967295", &s));
  EXPECT_EQ(s.xDen, 4294967295u);
  // 4294967296 is one more than a 32-bit denominator can hold, where 4294967295 was accepted
  // above. Zero on either side, a scale above 1, and a comma without a complete second fraction
  // are refused as well.
  for (const char* text : {"", "1", "1/", "/2", "0/1", "2/1", "1/0", "-1/2", "1/2,", "1/2,1", "1/2,1/2,1/2",
                           "1/4294967296", "1.5/2"}) {
    EXPECT_FALSE(ParseRenderScale(text, &s)) << text;
  }
}

}  // namespace
}  // namespace glow
