// The gain pass at every vector level: worked columns (side by side in planes of several widths, so
// that the four-column steady loop, the vector blocks of sixteen and their remainders all carry
// them), and columns of any span against direct sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "Levels.h"
#include "PlanCases.h"
#include "reference/ReferenceTentBlur.h"
#include "PassCalls.h"
#include "blur/TentParameters.h"

namespace {

constexpr int32_t kPercent = lls::kFixed16One;

class GainPass : public blurtest::EveryLevel {};
INSTANTIATE_TEST_SUITE_P(, GainPass, ::testing::ValuesIn(blurtest::AllLevels()), blurtest::LevelParamName);

TEST_P(GainPass, WorkedColumns) {
  struct Case {
    const char* name;
    int32_t radius;
    int32_t intensity;
    std::vector<uint16_t> column;
    std::vector<uint8_t> expected;
  };
  const std::vector<uint16_t> impulse = {0, 0, 0, 65280, 0, 0, 0, 0};
  const Case cases[] = {
      {"impulse, r 2", 2, 0, impulse, {0, 0, 64, 128, 64, 0, 0, 0}},
      {"impulse, r 2, 100 %", 2, 100 * kPercent, impulse, {0, 0, 128, 255, 128, 0, 0, 0}},
      {"eight full, r 2 (191.25 rounds down)", 2, 0, std::vector<uint16_t>(8, 65280),
       {191, 255, 255, 255, 255, 255, 255, 191}},
      {"twelve full, r 3", 3, 0, std::vector<uint16_t>(12, 65280),
       {170, 227, 255, 255, 255, 255, 255, 255, 255, 255, 227, 170}},
      {"twelve of 200.0, r 3", 3, 0, std::vector<uint16_t>(12, 51200),
       {133, 178, 200, 200, 200, 200, 200, 200, 200, 200, 178, 133}},
      {"twelve of 200.0, r 3, 100 % (clamped from 400)", 3, 100 * kPercent, std::vector<uint16_t>(12, 51200),
       std::vector<uint8_t>(12, 255)},
      {"two rows, r 5 (wide, coast first)", 5, 0, {65280, 0}, {51, 41}},
      {"one row of 127.5, r 2", 2, 0, {32640}, {64}},
      {"sum below 256, r 2, 600 %", 2, 600 * kPercent, {0, 255, 0, 0, 0}, {0, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto rows = static_cast<int32_t>(c.column.size());
    const lls::SegmentPlan plan = blurtest::EqualSpanPlan(rows, c.radius, lls::ScaleFromIntensity(c.intensity));
    for (const int32_t columns : {1, 4, 7, 16, 19, 35}) {
      std::vector<uint16_t> intermediate;
      for (const uint16_t v : c.column) {
        intermediate.insert(intermediate.end(), static_cast<size_t>(columns), v);
      }
      std::vector<uint8_t> destination(intermediate.size());
      std::vector<uint32_t> scratch(static_cast<size_t>(2 * columns));
      blurtest::GainRows(plan, c.radius, intermediate.data(), destination.data(), columns, 2 * columns, columns,
                         scratch.data(), GetParam());
      for (int32_t j = 0; j < columns; ++j) {
        std::vector<uint8_t> got;
        for (int32_t y = 0; y < rows; ++y) {
          got.push_back(destination[static_cast<size_t>(y * columns + j)]);
        }
        EXPECT_EQ(got, c.expected) << c.name << ", column " << j << " of " << columns;
      }
    }
  }
}

// The vector emit takes every gain that VectorGainFits accepts, up to the largest, with columns of
// the largest 16-bit samples among random ones: the same bytes as the scalar pass. Gains it refuses
// (negative, or products that wrap) are left to the scalar pass.
TEST_P(GainPass, VectorEmitMatchesTheScalarPassUpToTheBound) {
  std::mt19937 rng(47);
  std::uniform_int_distribution<int> sample(0, 65535);
  const int32_t rows = 40;
  const int32_t columns = 35;
  for (const int32_t radius : {2, 7, 50}) {
    std::vector<uint16_t> intermediate(static_cast<size_t>(rows * columns));
    for (size_t i = 0; i < intermediate.size(); ++i) {
      intermediate[i] = i % 3 == 0 ? uint16_t{65535} : static_cast<uint16_t>(sample(rng));
    }
    // (65535 · r·r) >> 8 times this gain, plus one half, is the largest product below 2^31.
    const int64_t whole = int64_t{256} * radius * radius;
    const auto largest = static_cast<int32_t>((INT32_MAX - lls::kGainRoundingHalf) / whole);
    ASSERT_TRUE(lls::VectorGainFits(largest, radius));
    EXPECT_FALSE(lls::VectorGainFits(largest + 1, radius));
    EXPECT_FALSE(lls::VectorGainFits(-1, radius));
    // Every plan up to 600 % fits.
    EXPECT_TRUE(lls::VectorGainFits(blurtest::EqualSpanPlan(rows, radius, lls::ScaleFromIntensity(lls::kMaxIntensity)).gain, radius));
    for (const int32_t gain : {0, 1, largest / 2, largest - 1, largest}) {
      lls::SegmentPlan plan = blurtest::EqualSpanPlan(rows, radius, lls::kFixed16One);
      plan.gain = gain;
      std::vector<uint8_t> got(intermediate.size());
      std::vector<uint8_t> want(intermediate.size());
      std::vector<uint32_t> scratch(static_cast<size_t>(2 * columns));
      const lls::GainPlanes gotPlanes{{intermediate.data(), 2 * columns, lls::kUnwrappedRows},
                                      {got.data(), columns, lls::kUnwrappedRows}, columns, false, nullptr};
      lls::PassesAt(GetParam()).gain(plan, gotPlanes, scratch.data());
      blurtest::GainRows(plan, radius, intermediate.data(), want.data(), columns, 2 * columns, columns, scratch.data(),
                         lls::VectorLevel::kScalar);
      ASSERT_EQ(got, want) << "r " << radius << ", gain " << gain;
    }
  }
}

// Destination spans that start and end up to r − 1 before and r + 1 after the source's, over
// widths around the four-column step and the sixteen-column vector blocks, at intensities across the range.
TEST_P(GainPass, AnySpanWithinTheBoundsMatchesDirectTentSums) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> sample(0, 65280);
  std::uniform_int_distribution<int32_t> intensity(0, 600 * kPercent);
  int visit = 0;
  for (int32_t r = 2; r <= 50; ++r) {
    blurtest::ForSpansWithinBounds(r, 8, rng, [&](int32_t length, int32_t destStart, int32_t destEnd) {
      const int32_t outputs = destEnd - destStart;
      const int32_t columnCounts[] = {1, 2, 3, 5, 6, 15, 16, 17, 33};
      const int32_t columns = columnCounts[static_cast<size_t>(visit++) % std::size(columnCounts)];
      std::vector<uint16_t> intermediate(static_cast<size_t>(length * columns));
      for (uint16_t& v : intermediate) {
        v = static_cast<uint16_t>(sample(rng));
      }
      lls::SegmentPlan plan{};
      lls::BuildSegmentPlan(0, length, destStart, destEnd, r, lls::ScaleFromIntensity(intensity(rng)), plan);
      std::vector<uint8_t> destination(static_cast<size_t>(outputs * columns));
      std::vector<uint32_t> scratch(static_cast<size_t>(2 * columns));
      blurtest::GainRows(plan, r, intermediate.data(), destination.data(), columns, 2 * columns, columns, scratch.data(),
                      GetParam());
      for (int32_t i = 0; i < outputs; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
          const int64_t tent = reference::ReferenceTentSum(intermediate.data() + j, columns, length, destStart + i, r);
          ASSERT_EQ(destination[static_cast<size_t>(i * columns + j)],
                    reference::ReferenceDestinationSample(tent, plan.gain))
              << "r " << r << " L " << length << " dest " << destStart << " .. " << destEnd << " row " << i
              << " column " << j;
        }
      }
    });
  }
}

}  // namespace
