// The driver's radius and scale rules, the gain, and the segment plan: worked examples, the
// equal-span closed forms, and the constant-time partition against a walk over the positions.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "PlanCases.h"
#include "reference/ReferenceTentBlur.h"
#include "blur/SegmentPlan.h"
#include "blur/TentParameters.h"

namespace {

using lls::SegmentPlan;

// The twelve counts in line order, so that tables read the way the passes walk.
using LineCounts = std::array<int32_t, 12>;

// Indices 0 to 4 hold the lead counts, taken before the first output, and 5 to 11 the runs that
// produce outputs. The expected tables, EqualSpanCounts and WalkPositions all use these indices by
// number, so a change of order here has to be made in all of them.
LineCounts InLineOrder(const SegmentPlan& p) {
  return {p.primeSamples, p.primeCoastSteps, p.leadEnterCentreSteps, p.leadCentreSteps, p.leadCoastSteps,
          p.enterRun,     p.enterCentreRun,  p.coastRunBefore,       p.middleRun,       p.coastRunAfter,
          p.centreLeaveRun, p.leaveRun};
}

// The record starts zeroed because the builder leaves it untouched for an empty destination; such
// a call returns all zeros and not stray memory.
SegmentPlan Plan(int32_t sourceStart, int32_t sourceEnd, int32_t destStart, int32_t destEnd, int32_t radius,
                 int32_t scale = lls::kFixed16One) {
  SegmentPlan plan{};
  lls::BuildSegmentPlan(sourceStart, sourceEnd, destStart, destEnd, radius, scale, plan);
  return plan;
}

TEST(RadiusRule, WorkedExamples) {
  struct Case {
    int32_t blur;
    int32_t radius;
  };
  // The radius stays within 2 to 50, also for negative input. In between, a fraction of 1/65536 is
  // forgiven before rounding up: 131073 (2 and 1/65536) still gives 2, while 131074 gives 3.
  const Case cases[] = {
      {0, 2},       {1, 2},       {65535, 2},    {65536, 2},       {131073, 2},       {131074, 3},  {327680, 5},
      {3276800, 50}, {3276801, 50}, {3342335, 50}, {30000 << 16, 50}, {-1, 2},          {INT32_MIN, 2},
      {3211264, 49}, {3211265, 49}, {3211266, 50}, {196608, 3},   {196609, 3},      {196610, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lls::RadiusFromBlur(c.blur), c.radius) << "blur " << c.blur;
    EXPECT_EQ(reference::ReferenceRadius(c.blur), c.radius) << "reference, blur " << c.blur;
  }
}

TEST(IntensityScale, WorkedExamples) {
  struct Case {
    int32_t intensity;
    int32_t scale;
  };
  // 0 %, 5 %, 100 %, 600 %, and fractions that the truncation drops: 99/65536 % and 1.5 %.
  const Case cases[] = {{0, 65536}, {327680, 68812}, {6553600, 131072}, {39321600, 458752},
                        {99, 65536}, {100, 65537},   {98304, 66519}};
  for (const Case& c : cases) {
    EXPECT_EQ(lls::ScaleFromIntensity(c.intensity), c.scale) << "intensity " << c.intensity;
    EXPECT_EQ(reference::ReferenceScale(c.intensity), c.scale) << "reference, intensity " << c.intensity;
  }
}

TEST(SegmentPlanGain, WorkedExamples) {
  struct Case {
    int32_t radius;
    std::array<int32_t, 4> gains;  // at scales 65536, 68812, 131072, 458752
  };
  const std::array<int32_t, 4> scales = {65536, 68812, 131072, 458752};
  // The gain is scale · 16 / r², rounded to nearest. For r 3 at scale 131072 that is 2097152 / 9 =
  // 233016.9, hence 233017; truncation would give 233016.
  const Case cases[] = {{2, {262144, 275248, 524288, 1835008}},
                        {3, {116508, 122332, 233017, 815559}},
                        {5, {41943, 44040, 83886, 293601}},
                        {40, {655, 688, 1311, 4588}},
                        {50, {419, 440, 839, 2936}}};
  for (const Case& c : cases) {
    for (size_t i = 0; i < scales.size(); ++i) {
      EXPECT_EQ(Plan(0, 10, 0, 10, c.radius, scales[i]).gain, c.gains[i]) << "r " << c.radius << " scale " << scales[i];
      EXPECT_EQ(reference::ReferenceGain(scales[i], c.radius), c.gains[i]) << "reference, r " << c.radius;
    }
  }
}

TEST(SegmentPlan, WorkedExamples) {
  struct Case {
    const char* name;
    int32_t length, radius, destStart, destEnd;
    bool wide;
    LineCounts counts;
  };
  // In "equal, L 10 r 3", positions -2 and -1 only take in samples 0 and 1 (prime 2). Output 0
  // takes in sample 2 (enter 1), outputs 1 to 3 also have the centre tap inside (3), outputs 4 to
  // 7 have all three taps inside (4), and outputs 8 and 9 have run out of entering samples (2).
  const Case cases[] = {
      {"equal, L 10 r 3", 10, 3, 0, 10, false, {2, 0, 0, 0, 0, 1, 3, 0, 4, 0, 2, 0}},
      {"equal, L 5 r 3", 5, 3, 0, 5, true, {2, 0, 0, 0, 0, 1, 2, 0, 1, 0, 1, 0}},
      {"equal, L 2 r 5", 2, 5, 0, 2, true, {2, 2, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0}},
      {"equal, L 6 r 3 (wide at 2r)", 6, 3, 0, 6, true, {2, 0, 0, 0, 0, 1, 3, 0, 0, 0, 2, 0}},
      {"equal, L 7 r 3 (normal at 2r + 1)", 7, 3, 0, 7, false, {2, 0, 0, 0, 0, 1, 3, 0, 1, 0, 2, 0}},
      {"inset, L 10 r 3, dest 2 .. 9", 10, 3, 2, 9, false, {3, 0, 1, 0, 0, 0, 2, 0, 4, 0, 1, 0}},
      {"outset, L 10 r 3, dest -2 .. 14", 10, 3, -2, 14, false, {0, 0, 0, 0, 0, 3, 3, 0, 4, 0, 3, 3}},
      {"late, L 2 r 5, dest 4 .. 8", 2, 5, 4, 8, true, {2, 3, 0, 2, 1, 0, 0, 0, 0, 2, 0, 2}},
  };
  for (const Case& c : cases) {
    const SegmentPlan plan = Plan(0, c.length, c.destStart, c.destEnd, c.radius);
    EXPECT_EQ(InLineOrder(plan), c.counts) << c.name;
    EXPECT_EQ(plan.wide != 0, c.wide) << c.name;
    // The spans' common origin does not matter, only their differences.
    const SegmentPlan shifted = Plan(1000, 1000 + c.length, 1000 + c.destStart, 1000 + c.destEnd, c.radius);
    EXPECT_EQ(InLineOrder(shifted), c.counts) << c.name << ", shifted by 1000";
  }
}

TEST(SegmentPlan, EmptyDestinationLeavesTheRecordAsItWas) {
  // A destination that ends exactly at its start, just before it, and far before it.
  for (const int32_t destEnd : {5, 4, -100}) {
    SegmentPlan plan;
    // A nonzero fill shows up a builder that clears the record as well as one that fills it in.
    // The snapshot and the comparison work on raw bytes, so no field can be missed.
    std::memset(&plan, 0xA7, sizeof plan);
    SegmentPlan before;
    std::memcpy(&before, &plan, sizeof plan);
    lls::BuildSegmentPlan(0, 10, 5, destEnd, 3, lls::kFixed16One, plan);
    EXPECT_EQ(std::memcmp(&plan, &before, sizeof plan), 0) << "destEnd " << destEnd;
  }
}

// The closed forms of an equal-span plan, by how L compares with r and 2r.
LineCounts EqualSpanCounts(int32_t L, int32_t r) {
  if (L >= 2 * r + 1) {
    return {r - 1, 0, 0, 0, 0, 1, r, 0, L - 2 * r, 0, r - 1, 0};
  }
  if (L > r) {
    return {r - 1, 0, 0, 0, 0, 1, L - r, 0, 2 * r - L, 0, L - 1 - r, 0};
  }
  if (L == r) {
    return {r - 1, 0, 0, 0, 0, 1, 0, 0, r - 1, 0, 0, 0};
  }
  // Every sample is taken in before output 0, which therefore has no tap inside and counts as a
  // coast. For L 2, r 5: prime 2, coast 2, then one coasting output and one with the centre tap.
  return {L, r - 1 - L, 0, 0, 0, 0, 0, 1, L - 1, 0, 0, 0};
}

TEST(SegmentPlan, EqualSpansFollowTheClosedFormsAndCoverTheLine) {
  for (int32_t r = 2; r <= 50; ++r) {
    for (int32_t L = 1; L <= 400; ++L) {
      const SegmentPlan plan = Plan(0, L, 0, L, r);
      const LineCounts counts = InLineOrder(plan);
      ASSERT_EQ(counts, EqualSpanCounts(L, r)) << "L " << L << " r " << r;
      int32_t outputs = 0;
      // Only indices 5 and up produce outputs, so these runs together must fill the line exactly.
      for (size_t i = 5; i < counts.size(); ++i) {
        outputs += counts[i];
      }
      ASSERT_EQ(outputs, L) << "L " << L << " r " << r;
      ASSERT_EQ(plan.wide != 0, 2 * r >= L) << "L " << L << " r " << r;
    }
  }
}

// Walks every position of the line and classes it by its inside taps, as the plan's table defines.
LineCounts WalkPositions(int32_t L, int32_t r, int32_t s, int32_t n) {
  LineCounts counts{};
  // Position 1 - r is the first whose entering tap reaches sample 0. The destination must not
  // start earlier, or its first outputs would go uncounted.
  for (int32_t x = 1 - r; x < s + n; ++x) {
    // These taps are the second difference of the tent sum: T(x) - 2T(x-1) + T(x-2) = S[x+r-1] -
    // 2S[x-1] + S[x-r-1].
    const bool entering = x + r - 1 >= 0 && x + r - 1 < L;
    const bool centre = x - 1 >= 0 && x - 1 < L;
    const bool leaving = x - r - 1 >= 0 && x - r - 1 < L;
    const bool output = x >= s;
    size_t index = 0;
    if (entering && !centre && !leaving) {
      index = output ? 5 : 0;
    } else if (!entering && !centre && !leaving && x < 1) {
      // The centre tap reaches sample 0 at x = 1, so x < 1 separates the coast before the centre
      // samples from the one after them. This test has to precede the general coast branch below.
      index = output ? 7 : 1;
    } else if (entering && centre && !leaving) {
      index = output ? 6 : 2;
    } else if (!entering && centre && !leaving) {
      index = output ? 8 : 3;
    } else if (!entering && !centre && !leaving) {
      index = output ? 9 : 4;
    } else if (entering && centre && leaving && output) {
      // The middle run has two meanings: all three taps inside when L > 2r, the centre tap alone
      // when the plan is wide. The entering and leaving taps can be inside together only if L is
      // at least 2r + 1, so one plan never mixes the two.
      index = 8;
    } else if (centre && leaving && output) {
      index = 10;
    } else if (leaving && output) {
      index = 11;
    } else {
      // The leaving tap first reaches sample 0 at x = r + 1, the latest start the bounds allow, so
      // no lead position gets here.
      ADD_FAILURE() << "position " << x << " has the leaving tap inside before the first output";
    }
    ++counts[index];
  }
  return counts;
}

TEST(SegmentPlan, AnySpanWithinTheBoundsMatchesAWalkOverItsPositions) {
  std::mt19937 rng(20240611);
  for (int32_t r = 2; r <= 50; ++r) {
    // The helper skips empty destinations, which matters here: the plan would be all zeros while
    // the walk could still count lead positions.
    blurtest::ForSpansWithinBounds(r, 60, rng, [&](int32_t L, int32_t destStart, int32_t destEnd) {
      // Any common origin will do: only the differences between the ends count.
      const SegmentPlan plan = Plan(-7, L - 7, destStart - 7, destEnd - 7, r);
      ASSERT_EQ(InLineOrder(plan), WalkPositions(L, r, destStart, destEnd - destStart))
          << "L " << L << " r " << r << " dest " << destStart << " .. " << destEnd;
    });
  }
}

}  // namespace
