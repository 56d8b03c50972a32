// The command line: decimal to 16.16 rounding, colours, render scales, and the usage errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Options.h"

namespace outerglow {
namespace {

TEST(DecimalToFixed, WorkedExamples) {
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
    int32_t fixed = 12345;
    EXPECT_TRUE(DecimalToFixedRoundHalfAway(c.text, &fixed)) << c.text;
    EXPECT_EQ(fixed, c.fixed) << c.text;
  }
}

TEST(DecimalToFixed, RefusesOtherTextAndOverflow) {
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
  std::uniform_int_distribution<uint32_t> units(0, (1u << 31) - 2);
  for (int trial = 0; trial < 2000; ++trial) {
    const uint32_t below = units(random);  // the 16.16 value just below the half-way point
    const uint64_t whole = below >> 16;
    // (below + 1/2) / 65536 = whole + (2 * (below mod 65536) + 1) * 5^17 / 10^17.
    const uint64_t fraction = (2 * uint64_t{below & 0xFFFF} + 1) * 762939453125ULL;
    std::string digits = std::to_string(fraction);
    digits = std::string(17 - digits.size(), '0') + digits;
    const std::string half = std::to_string(whole) + "." + digits;
    // One unit less in the 17th digit, then nines: still just below the half-way point.
    std::string lessDigits = std::to_string(fraction - 1);
    lessDigits = std::string(17 - lessDigits.size(), '0') + lessDigits;
    const std::string justBelow = std::to_string(whole) + "." + lessDigits + "99999";

    const int32_t up = static_cast<int32_t>(below + 1);
    const int32_t down = static_cast<int32_t>(below);
    int32_t fixed = 0;
    ASSERT_TRUE(DecimalToFixedRoundHalfAway(half, &fixed));
    EXPECT_EQ(fixed, up) << half;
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
  EXPECT_EQ(FixedToDecimal(-1, 2), "0.00");
  EXPECT_EQ(FixedToDecimal(std::numeric_limits<int32_t>::min(), 1), "-32768.0");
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
  ASSERT_TRUE(ParseRenderScale("1/1,1/3", &s));
  EXPECT_EQ(s.xDen, 1u);
  EXPECT_EQ(s.yDen, 3u);
  ASSERT_TRUE(ParseRenderScale("2/4294967295", &s));
  EXPECT_EQ(s.xDen, 4294967295u);
  for (const char* text : {"", "1", "1/", "/2", "0/1", "2/1", "1/0", "-1/2", "1/2,", "1/2,1", "1/2,1/2,1/2",
                           "1/4294967296", "1.5/2"}) {
    EXPECT_FALSE(ParseRenderScale(text, &s)) << text;
  }
}

TEST(ParseOptions, ReadsTheWholeInterface) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--blur", "7.5", "--intensity=120", "--color", "#102030", "--render-scale", "1/2,1/4",
                            "--quality", "draft", "--composite", "--background", "000000", "--jobs", "3", "--module",
                            "m.vlx", "-q", "--small", "a.png", "b.png", "-d", "out"},
                           &o, &error))
      << error;
  EXPECT_EQ(o.action, Action::Render);
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(o.outputDir, "out");
  ASSERT_TRUE(o.blur && o.intensity && o.colour && o.background);
  EXPECT_EQ(o.blur->fixed, 491520);
  EXPECT_EQ(o.blur->text, "7.5");
  EXPECT_EQ(o.intensity->fixed, 120 << 16);
  EXPECT_EQ(o.colour->red, 0x10);
  EXPECT_EQ(o.scale.yDen, 4u);
  EXPECT_EQ(o.quality, 0);
  EXPECT_TRUE(o.composite && o.quiet && o.smallFiles);
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_EQ(o.modulePath, "m.vlx");

  ASSERT_TRUE(ParseOptions({"-", "-o", "-"}, &o, &error)) << error;
  EXPECT_EQ(o.inputs, std::vector<std::string>{"-"});
  EXPECT_EQ(o.output, "-");
  EXPECT_FALSE(o.blur);  // left to the module's default
  ASSERT_TRUE(ParseOptions({"-o", "x.png", "--", "-odd.png"}, &o, &error)) << error;
  EXPECT_EQ(o.inputs, std::vector<std::string>{"-odd.png"});
  ASSERT_TRUE(ParseOptions({"--describe"}, &o, &error));
  EXPECT_EQ(o.action, Action::Describe);
  ASSERT_TRUE(ParseOptions({"--about", "--help"}, &o, &error));
  EXPECT_EQ(o.action, Action::Help);
}

// A number that 16.16 cannot hold is still a number: it stands at the nearer end of 16.16, past
// every range a module declares, so that the range check speaks for it.
TEST(ParseOptions, NumbersPastSixteenSixteenStandAtItsEnds) {
  const struct {
    const char* text;
    int32_t fixed;
  } kCases[] = {{"32768", INT32_MAX}, {"99999", INT32_MAX}, {"32767.99999", INT32_MAX},
                {"+99999999999999999999", INT32_MAX}, {"-32768.00001", INT32_MIN}, {"-99999", INT32_MIN}};
  for (const auto& c : kCases) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"--blur", c.text, "--intensity", c.text, "a.png", "-o", "x.png"}, &o, &error))
        << c.text << ": " << error;
    EXPECT_EQ(o.blur->fixed, c.fixed) << c.text;
    EXPECT_EQ(o.intensity->fixed, c.fixed) << c.text;
    EXPECT_EQ(o.blur->text, c.text);
  }
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--max-memory", "4G", "a.png", "-o", "x.png"}, &o, &error)) << error;
  EXPECT_EQ(o.maxMemory, uint64_t{4} << 30);
}

TEST(ParseOptions, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } kCases[] = {
      {{}, "no input"},
      {{"a.png"}, "-o OUTPUT.png or -d OUTDIR"},
      {{"a.png", "-o", "x.png", "-d", "out"}, "cannot be used together"},
      {{"a.png", "b.png", "-o", "x.png"}, "several inputs need -d"},
      {{"-", "-d", "out"}, "standard input"},
      {{"a.png", "-o"}, "-o needs a value"},
      {{"a.png", "-o", "x.png", "--blur"}, "--blur needs a value"},
      {{"a.png", "-o", "x.png", "--blur", "five"}, "--blur takes a decimal number, not 'five'"},
      {{"a.png", "-o", "x.png", "--intensity", "1e2"}, "--intensity takes a decimal number"},
      {{"a.png", "-o", "x.png", "--color", "red"}, "six hex digits"},
      {{"a.png", "-o", "x.png", "--background", "#12345"}, "six hex digits"},
      {{"a.png", "-o", "x.png", "--render-scale", "2/1"}, "1 <= N <= D"},
      {{"a.png", "-o", "x.png", "--quality", "good"}, "best or draft"},
      {{"a.png", "-o", "x.png", "--jobs", "0"}, "from 1 to 1024"},
      {{"a.png", "-o", "x.png", "--composite=yes"}, "takes no value"},
      {{"a.png", "-o", "x.png", "--glow"}, "unknown option --glow"},
      {{"a.png", "-d", "-"}, "-d takes a folder, and '-' is standard output"},
      {{"a.png", "-o", "x.png", "--max-memory", "0"}, "--max-memory takes a size"},
      {{"a.png", "-o", "x.png", "--max-memory", "4X"}, "--max-memory takes a size"},
  };
  for (const auto& c : kCases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, &o, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
  }
}

}  // namespace
}  // namespace outerglow
