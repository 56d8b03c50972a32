// The invariant-integer divider and the accumulating pass: constants, exactness over every numerator
// the pass can form, and at every vector level worked rows and rows of any span, in groups around
// the vector levels' sixteen rows, against direct tent sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "Levels.h"
#include "PlanCases.h"
#include "reference/ReferenceTentBlur.h"
#include "blur/InvariantDivider.h"
#include "PassCalls.h"
#include "blur/VectorDivider.h"

namespace {

TEST(InvariantDivider, WorkedConstants) {
  struct Case {
    int32_t divisor;
    uint32_t multiplier;
    int32_t postShift;
  };
  const Case cases[] = {{4, 0x80000001u, 1}, {9, 0xE38E38E4u, 3}, {25, 0xA3D70A3Eu, 4}, {2500, 0xD1B71759u, 11}};
  for (const Case& c : cases) {
    const lls::InvariantDivider divider = lls::MakeInvariantDivider(c.divisor);
    EXPECT_EQ(static_cast<uint32_t>(divider.multiplier), c.multiplier) << "d " << c.divisor;
    EXPECT_EQ(divider.postShift, c.postShift) << "d " << c.divisor;
    EXPECT_EQ(divider.sign, 0) << "d " << c.divisor;
    EXPECT_EQ(lls::MakeInvariantDivider(-c.divisor).sign, -1) << "d " << -c.divisor;
  }
}

// Every numerator the pass forms, n = sum · 256 for sum 0 ... 255·r·r, for every divisor r·r.
TEST(InvariantDivider, ExactForEveryNumeratorThePassForms) {
  for (int32_t r = 2; r <= 50; ++r) {
    const int32_t d = r * r;
    const lls::InvariantDivider divider = lls::MakeInvariantDivider(d);
    int64_t wrong = 0;
    int32_t firstWrong = -1;
    for (int32_t sum = 0; sum <= 255 * d; ++sum) {
      const int32_t n = sum * 256;
      if (lls::DivideInvariant(n, divider) != n / d) {
        if (wrong++ == 0) {
          firstWrong = n;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "d " << d << ", first wrong numerator " << firstWrong;
  }
}

// The identity holds for all 32-bit numerators, of either sign, and negative divisors.
TEST(InvariantDivider, TruncatesTowardZeroAcrossTheWholeRange) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (int32_t r = 2; r <= 50; ++r) {
    for (const int32_t d : {r * r, -r * r, r * r + 1, 3 * r - 1}) {
      const lls::InvariantDivider divider = lls::MakeInvariantDivider(d);
      std::vector<int32_t> numerators = {INT32_MIN, INT32_MIN + 1, -d - 1, -d, -d + 1, -1, 0, 1,
                                         d - 1,     d,            d + 1,  INT32_MAX - 1, INT32_MAX};
      for (int i = 0; i < 2000; ++i) {
        numerators.push_back(any(rng));
      }
      for (const int32_t n : numerators) {
        ASSERT_EQ(lls::DivideInvariant(n, divider), n / d) << "n " << n << " d " << d;
      }
    }
  }
}

// The quotient in plain C++, as each vector lane forms it: the sum held to 255·d, prescaled, times M,
// the upper half of the 64-bit product.
uint32_t VectorQuotient(uint32_t sum, const lls::VectorDivider& divider) {
  const uint32_t held = sum < divider.heldSum ? sum : divider.heldSum;
  return static_cast<uint32_t>((uint64_t{held << divider.prescale} * divider.multiplier) >> 32);
}

// The vector passes' division, floor of the upper half of (T · 2^p) · M, against plain division for
// every tent sum T of every radius; sums beyond the largest are held to it.
TEST(VectorDivider, ExactForEveryTentSumOfEveryRadius) {
  for (int32_t r = 2; r <= 50; ++r) {
    const int32_t d = r * r;
    ASSERT_TRUE(lls::IsVectorDivisor(d)) << "d " << d;
    const lls::VectorDivider divider = lls::MakeVectorDivider(d);
    // The bound the identity rests on, 255 · d² · 2^p < 2^32, and the prescale the sums' lanes allow for.
    EXPECT_LT((int64_t{255} * d * d) << divider.prescale, int64_t{1} << 32) << "d " << d;
    EXPECT_LE(divider.prescale, lls::kMaxVectorPrescale) << "d " << d;
    const auto largest = static_cast<uint32_t>(255 * d);
    int64_t wrong = 0;
    uint32_t firstWrong = 0;
    for (uint32_t sum = 0; sum <= largest + 1000; ++sum) {
      const uint32_t want = sum <= largest ? 256 * sum / static_cast<uint32_t>(d) : 65280;
      if (VectorQuotient(sum, divider) != want && wrong++ == 0) {
        firstWrong = sum;
      }
    }
    EXPECT_EQ(wrong, 0) << "d " << d << ", first wrong sum " << firstWrong;
  }
}

TEST(VectorDivider, ServesOnlyTheSquaresOfTheRadii) {
  for (int32_t d = -4; d <= 2601; ++d) {
    bool square = false;
    for (int32_t r = 2; r <= 50; ++r) {
      square = square || r * r == d;
    }
    EXPECT_EQ(lls::IsVectorDivisor(d), square) << d;
  }
  for (const int32_t d : {INT32_MIN, 1 << 20, 46340 * 46340, INT32_MAX}) {
    EXPECT_FALSE(lls::IsVectorDivisor(d)) << d;
  }
}

// A divisor that is no r·r takes the scalar pass at every level: the same samples as plain division.
TEST(AccumulatePassLevels, AnyOtherDivisorStillDividesExactly) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> byte(0, 255);
  const int32_t length = 40;
  std::vector<uint8_t> row(static_cast<size_t>(length));
  for (uint8_t& v : row) {
    v = static_cast<uint8_t>(byte(rng));
  }
  const lls::SegmentPlan plan = blurtest::EqualSpanPlan(length, 3, lls::kFixed16One);
  for (const int32_t divisor : {7, 10, 3000}) {
    for (const lls::VectorLevel level : blurtest::AllLevels()) {
      std::vector<uint16_t> out(row.size());
      blurtest::AccumulateRows(plan, row.data(), out.data(), 1, length, 2 * length, divisor, level);
      for (int32_t x = 0; x < length; ++x) {
        const int64_t tent = reference::ReferenceTentSum(row.data(), 1, length, x, 3);
        ASSERT_EQ(out[static_cast<size_t>(x)], std::min<int64_t>(65280, 256 * tent / divisor))
            << "divisor " << divisor << ", " << blurtest::LevelName(level) << ", x " << x;
      }
    }
  }
}

std::vector<uint16_t> AccumulateRow(lls::VectorLevel level, const std::vector<uint8_t>& row, int32_t radius) {
  const auto length = static_cast<int32_t>(row.size());
  std::vector<uint16_t> out(row.size());
  blurtest::AccumulateRows(blurtest::EqualSpanPlan(length, radius, lls::kFixed16One), row.data(), out.data(), 1, length,
                        2 * length, radius * radius, level);
  return out;
}

class AccumulatePass : public blurtest::EveryLevel {};
INSTANTIATE_TEST_SUITE_P(, AccumulatePass, ::testing::ValuesIn(blurtest::AllLevels()), blurtest::LevelParamName);

TEST_P(AccumulatePass, WorkedRows) {
  struct Case {
    const char* name;
    int32_t radius;
    std::vector<uint8_t> row;
    std::vector<uint16_t> expected;
  };
  const std::vector<uint8_t> twelveFull(12, 255);
  const Case cases[] = {
      {"impulse, r 2", 2, {0, 0, 0, 255, 0, 0, 0, 0}, {0, 0, 16320, 32640, 16320, 0, 0, 0}},
      {"eight full, r 2", 2, std::vector<uint8_t>(8, 255), {48960, 65280, 65280, 65280, 65280, 65280, 65280, 48960}},
      {"twelve full, r 3", 3, twelveFull,
       {43520, 58026, 65280, 65280, 65280, 65280, 65280, 65280, 65280, 65280, 58026, 43520}},
      {"two samples, r 5 (wide, coast first)", 5, {255, 0}, {13056, 10444}},
      {"ramp, r 3", 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
       {2844, 5120, 7680, 10240, 12800, 15360, 17920, 20480, 19911, 15928}},
      {"one sample, r 2", 2, {255}, {32640}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccumulateRow(GetParam(), c.row, c.radius), c.expected) << c.name;
  }
}

TEST_P(AccumulatePass, ZeroRowsWritesNothing) {
  const std::vector<uint8_t> source(16, 200);
  std::vector<uint16_t> intermediate(16, 0xBEEF);
  for (const int32_t length : {16, 4}) {  // a normal and a wide plan
    blurtest::AccumulateRows(blurtest::EqualSpanPlan(length, 2, lls::kFixed16One), source.data(), intermediate.data(), 0,
                          length, 2 * length, 4, GetParam());
  }
  EXPECT_EQ(intermediate, std::vector<uint16_t>(16, 0xBEEF));
}

// Destination spans that start and end up to r − 1 before and r + 1 after the source's: the plans
// then hold the runs that equal spans never have (leading centre and coast steps, leave runs). Row
// counts go around the sixteen-row groups of the vector levels.
TEST_P(AccumulatePass, AnySpanWithinTheBoundsMatchesDirectTentSums) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(0, 255);
  const int32_t rowCounts[] = {1, 2, 17};
  int visit = 0;
  for (int32_t r = 2; r <= 50; ++r) {
    blurtest::ForSpansWithinBounds(r, 12, rng, [&](int32_t length, int32_t destStart, int32_t destEnd) {
      const int32_t rows = rowCounts[static_cast<size_t>(visit++) % std::size(rowCounts)];
      const int32_t outputs = destEnd - destStart;
      std::vector<uint8_t> source(static_cast<size_t>(rows * length));
      for (uint8_t& v : source) {
        v = static_cast<uint8_t>(byte(rng));
      }
      std::vector<uint16_t> intermediate(static_cast<size_t>(rows * outputs));
      lls::SegmentPlan plan{};
      lls::BuildSegmentPlan(0, length, destStart, destEnd, r, lls::kFixed16One, plan);
      blurtest::AccumulateRows(plan, source.data(), intermediate.data(), rows, length, 2 * outputs, r * r, GetParam());
      for (int32_t y = 0; y < rows; ++y) {
        for (int32_t i = 0; i < outputs; ++i) {
          const int64_t tent = reference::ReferenceTentSum(source.data() + y * length, 1, length, destStart + i, r);
          ASSERT_EQ(intermediate[static_cast<size_t>(y * outputs + i)], reference::ReferenceIntermediateSample(tent, r))
              << "r " << r << " L " << length << " dest " << destStart << " .. " << destEnd << " at " << i;
        }
      }
    });
  }
}

}  // namespace
