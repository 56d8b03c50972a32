// The driver's plan, from a table of named jobs and the plans worked out for them by hand: each
// axis's pass, the band and ring heights, the slots, and where stores stream and loads fetch ahead.
// The plan never touches the planes, so the jobs name addresses without memory behind them; bands
// are given, so that no case depends on this processor's cache size.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Levels.h"
#include "blur/PassPlanes.h"
#include "blur/TentBlurJob.h"
#include "blur/TentBlurPlan.h"

namespace {

using lls::PassChoice;
using lls::VectorLevel;

constexpr int32_t kOne = 65536;  // 1.0 and 1 % in 16.16
// The plan's row count for a plane addressed by its own rows, with no wrapping. A ring capped at
// the source's height is a different answer: RingNoTallerThanTheSource expects 20, not this value.
constexpr int32_t kWhole = lls::kUnwrappedRows;
// The bases lie at least 0x10000000 bytes apart, far more than the largest plane here (a frame of
// 1536 rows of 8192 bytes, 0xC00000), so planes overlap only where a Layout makes them.
constexpr uintptr_t kSourceAddress = 0x10000000;
constexpr uintptr_t kApartAddress = 0x40000000;
constexpr uintptr_t kFrameAddress = 0x70000000;

enum class Layout { kApart, kInPlace, kShiftedByOneByte };
// kNone passes a null pointer, kRows a hooks object with nothing set in it, and kPixelRows one
// that also describes a frame of 4-byte pixels.
enum class Hooks { kNone, kRows, kPixelRows };

// Sizes must fit int16_t, since PlanOf narrows them into the rectangles, and percent must stay
// within ±32767, or its 16.16 product overflows.
struct Job {
  int32_t width = 64;
  int32_t height = 48;
  int32_t radius = 5;
  int32_t percent = 100;
  VectorLevel level = VectorLevel::kScalar;
  int32_t bandRows = 16;
  Layout layout = Layout::kApart;
  Hooks hooks = Hooks::kNone;
  bool ring = false;
};

// The defaults are the plain job's plan, so a case states only what differs from it. The radius is
// missing because the test compares it with the job's own.
struct Plan {
  VectorLevel level = VectorLevel::kScalar;
  PassChoice accumulate = PassChoice::kLevel;
  PassChoice gain = PassChoice::kLevel;
  bool interleaved = true;
  int32_t bandRows = 16;
  int32_t intermediateRows = kWhole;
  int32_t sourceSlots = kWhole;
  int32_t destinationSlots = kWhole;
  bool streamIntermediate = false;
  bool streamDestination = false;
  bool prefetchSource = false;
  bool fillRows = false;
  bool handBackRows = false;
  // Only a ring asked for through job.ring clears this; the ring that hooks bring leaves it set.
  bool finishSource = true;
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct Case {
  const char* name;
  Job job;
  Plan plan;
};

void* Address(uintptr_t at) { return reinterpret_cast<void*>(at); }

// The planes stay whole, or the hooks' working rows and frame come in; the rectangles are the same.
lls::TentBlurPlan PlanOf(const Job& spec, lls::BlurRowHooks& hooks) {
  lls::TentBlurJob job{};
  job.blur = spec.radius * kOne;
  job.intensity = spec.percent * kOne;
  job.source = {Address(kSourceAddress), spec.width};
  // Intermediate samples are 16 bits wide, hence two bytes per column.
  job.intermediate = {Address(kApartAddress * 2), 2 * spec.width};
  // Shifted by one byte, destination row y ends on the first sample of source row y + 1. Writing a
  // row would thus spoil one not yet read, which cannot happen when the rows coincide exactly.
  const uintptr_t destination = spec.layout == Layout::kApart     ? kApartAddress
                                : spec.layout == Layout::kInPlace ? kSourceAddress
                                                                  : kSourceAddress + 1;
  job.destination = {Address(destination), spec.width};
  // The order is top, left, bottom, right, so the height comes before the width.
  job.sourceRect = {0, 0, static_cast<int16_t>(spec.height), static_cast<int16_t>(spec.width)};
  job.destRect = job.sourceRect;
  job.level = spec.level;
  job.bandRows = spec.bandRows;
  job.intermediateRing = spec.ring;
  if (spec.hooks == Hooks::kPixelRows) {
    hooks.pixelRows = {Address(kFrameAddress), 4 * spec.width, spec.height};
  }
  // The job keeps only a pointer, which is why the caller owns the hooks and passes them by
  // reference.
  job.hooks = spec.hooks == Hooks::kNone ? nullptr : &hooks;
  return lls::PlanTentBlur(job);
}

// GoogleTest prints a failing parameter through this; without it the output would be the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

Case Named(const char* name, Job job, Plan plan) { return {name, job, plan}; }

// Each case changes the plain job (64 × 48, r = 5, 100 %, band 16, planes apart, scalar level) and
// the plan it gets in the fields that the change moves.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    cases.push_back(Named("PlainPlanesApartInterleaveWholePlanes", Job{}, Plan{}));
  }
  {
    Job job;
    job.layout = Layout::kInPlace;
    cases.push_back(Named("InPlaceRowsInterleave", job, Plan{}));
  }
  {
    Job job;
    job.layout = Layout::kShiftedByOneByte;
    Plan plan;
    plan.interleaved = false;
    // One band of the full height replaces the 16 rows asked for: the whole source has to be read
    // before the first destination row is written.
    plan.bandRows = 48;
    cases.push_back(Named("OverlapOtherThanRowsReadsTheSourceFirstInOneBand", job, plan));
  }
  {
    Job job;
    job.width = 2048;
    job.height = 1536;
    job.layout = Layout::kShiftedByOneByte;
    Plan plan;
    plan.interleaved = false;
    plan.bandRows = 1536;
    // 2048 × 1536 is 3,145,728 samples against the plain job's 3072. The flags follow the size and
    // not the level, as this job stays at kScalar.
    plan.streamIntermediate = true;
    plan.streamDestination = true;
    cases.push_back(Named("LargeSourceReadFirstStreamsBothPasses", job, plan));
  }
  {
    Job job;
    job.width = 2048;
    job.height = 1536;
    Plan plan;
    // Interleaved, the intermediate rows are read back soon after they are written, so they belong
    // in the cache; only the destination is streamed.
    plan.streamDestination = true;
    cases.push_back(Named("LargeInterleavedPlanesStreamOnlyTheDestination", job, plan));
  }
  {
    Job job;
    job.bandRows = 64;
    Plan plan;
    // min(64, 48): the band is cut to the source's height.
    plan.bandRows = 48;
    cases.push_back(Named("BandNoTallerThanTheSource", job, plan));
  }
  {
    Job job;
    job.ring = true;
    Plan plan;
    plan.intermediateRows = 32;  // 2r + 2 + band = 28, rounded up to two bands
    plan.finishSource = false;
    cases.push_back(Named("RingOfWholeBandsAndNoRowsAfter", job, plan));
  }
  {
    Job job;
    job.ring = true;
    job.height = 20;
    Plan plan;
    // The ring would again take 28 rows rounded up to 32, but the source has only 20. The cap wins
    // over whole bands, so 20 need not be a multiple of 16.
    plan.intermediateRows = 20;
    plan.finishSource = false;
    cases.push_back(Named("RingNoTallerThanTheSource", job, plan));
  }
  {
    Job job;
    job.radius = 2;
    job.percent = 5000;
    Plan plan;
    // The scale is 1 + 5000 / 100 = 51. Only the gain pass falls back; accumulate does not depend
    // on the intensity and stays at the level.
    plan.gain = PassChoice::kScalar;
    // Sets the level asked for and the level expected together: the plan still reports kSse2
    // although one of its passes is scalar.
    job.level = plan.level = VectorLevel::kSse2;
    cases.push_back(Named("GainPastTheVectorEmitTakesTheScalarPass", job, plan));
  }
  {
    Job job;
    job.percent = -200;  // a scale of −1.0
    Plan plan;
    plan.gain = PassChoice::kScalar;
    job.level = plan.level = VectorLevel::kSse2;
    cases.push_back(Named("NegativeGainTakesTheScalarPass", job, plan));
  }
  {
    Job job;
    job.hooks = Hooks::kRows;
    job.level = VectorLevel::kSse2;
    Plan plan;
    plan.level = VectorLevel::kSse2;
    // The same 28 rows rounded up to 32 as for a ring the caller asks for; source and destination
    // each hold one band of 16.
    plan.intermediateRows = 32;
    plan.sourceSlots = 16;
    plan.destinationSlots = 16;
    plan.fillRows = true;
    plan.handBackRows = true;
    cases.push_back(Named("HookedRowsGoThroughBandRings", job, plan));
  }
  {
    Job job;
    job.hooks = Hooks::kRows;
    job.bandRows = 1;
    Plan plan;
    plan.bandRows = 1;
    plan.intermediateRows = 13;  // 2r + 2 + 1 bands of one row
    plan.sourceSlots = 1;
    plan.destinationSlots = 2;  // the steady run writes two rows before it hands them on
    plan.fillRows = true;
    plan.handBackRows = true;
    cases.push_back(Named("OneRowBandsKeepTwoDestinationSlots", job, plan));
  }
  {
    Job job;
    job.hooks = Hooks::kPixelRows;
    Plan plan;
    plan.intermediateRows = 32;
    plan.sourceSlots = 16;
    plan.destinationSlots = 16;
    // The scalar level has no pixel-row pass of its own, so both passes stay kLevel and the hooks
    // convert rows on the way in and out.
    plan.fillRows = true;
    plan.handBackRows = true;
    cases.push_back(Named("ScalarLevelFillsAndTakesPixelRowsThroughTheHooks", job, plan));
  }
  for (const VectorLevel level : {VectorLevel::kSse2, VectorLevel::kAvx2}) {
    Job job;
    job.hooks = Hooks::kPixelRows;
    job.level = level;
    Plan plan;
    plan.level = level;
    // These passes work on the frame's pixels directly, so fillRows and handBackRows stay false,
    // while the slot counts remain those of the hooked plan.
    plan.accumulate = PassChoice::kPixelRows;
    plan.gain = PassChoice::kPixelRows;
    plan.intermediateRows = 32;
    plan.sourceSlots = 16;
    plan.destinationSlots = 16;
    // The name has to differ by level, because GoogleTest rejects duplicate parameter names.
    cases.push_back(Named(level == VectorLevel::kSse2 ? "Sse2ReadsAndWritesPixelRowsItself"
                                                      : "Avx2ReadsAndWritesPixelRowsItself",
                          job, plan));
  }
  {
    Job job;
    job.hooks = Hooks::kPixelRows;
    job.level = VectorLevel::kSse2;
    job.width = 2048;
    job.height = 1536;
    Plan plan;
    plan.level = VectorLevel::kSse2;
    plan.accumulate = PassChoice::kPixelRows;
    plan.gain = PassChoice::kPixelRows;
    plan.intermediateRows = 32;
    plan.sourceSlots = 16;
    plan.destinationSlots = 16;
    // streamDestination stays false at this size, unlike for whole planes: the destination is a
    // ring of 16 rows of 2048 bytes, used again for each band.
    plan.prefetchSource = true;  // 1536 rows of 8192 bytes come from memory
    cases.push_back(Named("LargeFrameIsFetchedAhead", job, plan));
  }
  return cases;
}

class TentBlurPlanTable : public ::testing::TestWithParam<Case> {};
INSTANTIATE_TEST_SUITE_P(, TentBlurPlanTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST_P(TentBlurPlanTable, PlansTheJob) {
  const Case& c = GetParam();
  // A level the processor lacks is lowered to its fallback, as kAvx2 to kSse2, and the plan
  // written for the wanted level would no longer apply.
  if (!blurtest::LevelRuns(c.job.level)) {
    GTEST_SKIP() << blurtest::LevelName(c.job.level) << " does not run on this build or processor";
  }
  lls::BlurRowHooks hooks{};
  const lls::TentBlurPlan got = PlanOf(c.job, hooks);
  const Plan& want = c.plan;
  // EXPECT rather than ASSERT, so that one run shows every field that differs.
  EXPECT_EQ(got.radius, c.job.radius);
  EXPECT_EQ(got.level, want.level);
  EXPECT_EQ(got.accumulate, want.accumulate);
  EXPECT_EQ(got.gain, want.gain);
  EXPECT_EQ(got.interleaved, want.interleaved);
  EXPECT_EQ(got.bandRows, want.bandRows);
  EXPECT_EQ(got.intermediateRows, want.intermediateRows);
  EXPECT_EQ(got.sourceSlots, want.sourceSlots);
  EXPECT_EQ(got.destinationSlots, want.destinationSlots);
  EXPECT_EQ(got.streamIntermediate, want.streamIntermediate);
  EXPECT_EQ(got.streamDestination, want.streamDestination);
  EXPECT_EQ(got.prefetchSource, want.prefetchSource);
  EXPECT_EQ(got.fillRows, want.fillRows);
  EXPECT_EQ(got.handBackRows, want.handBackRows);
  EXPECT_EQ(got.finishSource, want.finishSource);
}

}  // namespace

namespace lls {
// Test output names a choice instead of printing its bytes.
inline void PrintTo(PassChoice choice, std::ostream* out) {
  *out << (choice == PassChoice::kScalar ? "Scalar" : choice == PassChoice::kLevel ? "Level" : "PixelRows");
}
}  // namespace lls
