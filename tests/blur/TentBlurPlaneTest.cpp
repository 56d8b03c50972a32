// The whole engine through TentBlurPlane: byte-exact against the reference at every vector level,
// over every radius and sizes on both sides of the normal/wide switch and around the vector widths,
// plane layouts and buffers, and end-to-end examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Levels.h"
#include "reference/ReferenceTentBlur.h"
#include "TestPlanes.h"
#include "blur/StreamingStores.h"
#include "blur/TentBlurJob.h"
#include "blur/TentBlurPlane.h"
#include "blur/VectorLevel.h"

namespace {

constexpr int32_t kOne = 65536;  // 1.0 and 1 % in 16.16

// How the planes lie in memory for one call.
struct Layout {
  const char* name;
  int32_t sourcePad = 0;             // bytes after each source row
  int32_t intermediatePadBytes = 0;  // bytes after each intermediate row; odd ones are rounded down
  int32_t destinationPad = 0;        // bytes after each destination row
  int32_t destinationExtraRows = 0;  // rows after the last destination row
  bool bottomUp = false;             // every plane stored last row first, with negative strides
  bool inPlace = true;               // the destination is the source plane
  bool garbageScratch = false;       // the scratch holds leftovers instead of zeros
  int32_t scratchExtraWords = 0;     // scratch beyond two words per column
};

constexpr uint8_t kGuardByte = 0x5A;
constexpr uint16_t kGuardSample = 0xA55A;
constexpr uint32_t kGuardWord = 0xC0FFEE11u;

// A plane of `rows` rows at |stride| elements each, rows in stride order; bottom-up ones run backwards.
template <class T>
struct Buffer {
  std::vector<T> elements;
  ptrdiff_t rowStep;  // elements from one row to the next, negative for bottom-up
  T* row0;

  Buffer(int32_t rows, ptrdiff_t rowElements, bool bottomUp, T guard)
      : elements(static_cast<size_t>(rows * rowElements), guard),
        rowStep(bottomUp ? -rowElements : rowElements),
        row0(elements.data() + (bottomUp ? (rows - 1) * rowElements : 0)) {}
  T* Row(int32_t y) { return row0 + y * rowStep; }
};

struct EngineResult {
  std::vector<uint8_t> destination;   // packed width × height
  std::vector<uint16_t> intermediate;  // packed width × height
  std::string damage;                  // what was written outside the samples, if anything
};

EngineResult RunEngine(lls::VectorLevel level, const Layout& layout, const std::vector<uint8_t>& plane, int32_t width,
                       int32_t height, int32_t blur, int32_t intensity, std::mt19937& rng) {
  Buffer<uint8_t> source(height, width + layout.sourcePad, layout.bottomUp, kGuardByte);
  for (int32_t y = 0; y < height; ++y) {
    std::copy_n(plane.data() + y * width, width, source.Row(y));
  }
  const int32_t intermediateStride = 2 * width + layout.intermediatePadBytes;
  Buffer<uint16_t> intermediate(height, intermediateStride >> 1, layout.bottomUp, kGuardSample);
  Buffer<uint8_t> separate(layout.inPlace ? 0 : height + layout.destinationExtraRows, width + layout.destinationPad,
                           layout.bottomUp, kGuardByte);
  Buffer<uint8_t>& destination = layout.inPlace ? source : separate;

  std::vector<uint32_t> scratch(static_cast<size_t>(2 * width + layout.scratchExtraWords), kGuardWord);
  for (size_t i = 0; i < static_cast<size_t>(2 * width); ++i) {
    scratch[i] = layout.garbageScratch ? static_cast<uint32_t>(rng()) : 0u;
  }

  const auto byteStride = [](auto& buffer) {
    return static_cast<int32_t>(buffer.rowStep * static_cast<ptrdiff_t>(sizeof(buffer.elements[0])));
  };
  // With a bottom-up intermediate plane the odd pad is dropped, so that the stride stays even.
  const int32_t signedIntermediateStride = layout.bottomUp ? byteStride(intermediate) : intermediateStride;
  const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
  lls::TentBlurPlaneAtLevel(level, blur, intensity, {source.row0, byteStride(source)},
                            {intermediate.row0, signedIntermediateStride}, {destination.row0, byteStride(destination)},
                            rect, rect, scratch.data());

  EngineResult result;
  std::ostringstream damage;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* out = destination.Row(y);
    const uint16_t* mid = intermediate.Row(y);
    result.destination.insert(result.destination.end(), out, out + width);
    result.intermediate.insert(result.intermediate.end(), mid, mid + width);
    std::fill_n(destination.Row(y), width, kGuardByte);
    std::fill_n(intermediate.Row(y), width, kGuardSample);
  }
  // With the samples set back to the guard, every element of every buffer must be the guard.
  if (std::count(destination.elements.begin(), destination.elements.end(), kGuardByte) !=
      static_cast<ptrdiff_t>(destination.elements.size())) {
    damage << "destination padding or spare rows changed; ";
  }
  if (std::count(intermediate.elements.begin(), intermediate.elements.end(), kGuardSample) !=
      static_cast<ptrdiff_t>(intermediate.elements.size())) {
    damage << "intermediate padding changed; ";
  }
  if (!std::all_of(scratch.begin() + 2 * width, scratch.end(), [](uint32_t w) { return w == kGuardWord; })) {
    damage << "scratch beyond two words per column changed; ";
  }
  result.damage = damage.str();
  return result;
}

const Layout kMaskBuilderLayout{"packed, in place"};

// Where the first difference lies, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int32_t width) {
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      std::ostringstream s;
      s << "first difference at x " << static_cast<int32_t>(i) % width << " y " << static_cast<int32_t>(i) / width
        << ": " << int{got[i]} << " instead of " << int{want[i]};
      return s.str();
    }
  }
  return got.size() == want.size() ? "" : "sizes differ";
}

// Sizes on one axis around the kernel's width and the normal/wide switch at 2r, and one larger.
std::vector<int32_t> AxisSizes(int32_t r, std::mt19937& rng) {
  std::vector<int32_t> sizes = {1, 2, r - 1, r, r + 1, 2 * r - 1, 2 * r, 2 * r + 1, 2 * r + 2};
  sizes.push_back(2 * r + 3 + std::uniform_int_distribution<int32_t>(0, 60)(rng));
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  sizes.erase(sizes.begin(), std::find_if(sizes.begin(), sizes.end(), [](int32_t s) { return s >= 1; }));
  return sizes;
}

class TentBlurAgainstReference : public ::testing::TestWithParam<std::tuple<int32_t, lls::VectorLevel>> {
 protected:
  void SetUp() override {
    if (!blurtest::LevelRuns(std::get<1>(GetParam()))) {
      GTEST_SKIP() << blurtest::LevelName(std::get<1>(GetParam())) << " does not run here";
    }
  }
};

TEST_P(TentBlurAgainstReference, ExactToTheByte) {
  const auto [r, level] = GetParam();
  std::mt19937 rng(static_cast<uint32_t>(1000 + r));
  // 0, 5 %, 100 %, 600 %, and odd values in between.
  const int32_t intensities[] = {0,     5 * kOne,      100 * kOne,     600 * kOne,    1,
                                 65535, 45 * kOne + 3, 300 * kOne + 1, 599 * kOne + 7};
  const std::vector<int32_t> sizes = AxisSizes(r, rng);
  const size_t n = sizes.size();
  int index = 0;
  for (size_t i = 0; i < n; ++i) {
    // Each width meets its own height and its neighbours', so both axes cross the switch independently.
    for (const size_t step : {size_t{0}, size_t{1}, n - 1, size_t{4}}) {
      const int32_t width = sizes[i];
      const int32_t height = sizes[(i + step) % n];
      const blurtest::PlaneKind kind =
          blurtest::kAllPlaneKinds[static_cast<size_t>(index + r) % std::size(blurtest::kAllPlaneKinds)];
      const int32_t intensity = index % 10 == 9 ? std::uniform_int_distribution<int32_t>(0, 600 * kOne)(rng)
                                                : intensities[static_cast<size_t>(index + r) % std::size(intensities)];
      // Mostly fractional distances; some whole ones, 0 for the smallest radius and far beyond the largest.
      int32_t blur = (r - 1) * kOne + std::uniform_int_distribution<int32_t>(2, kOne - 1)(rng);
      if (index % 4 == 0) {
        blur = r == 2 ? 0 : r == 50 ? 700 * kOne + 12345 : r * kOne;
      }
      ++index;
      ASSERT_EQ(reference::ReferenceRadius(blur), r);

      const std::vector<uint8_t> plane = blurtest::MakePlane(kind, width, height, rng);
      const EngineResult got = RunEngine(level, kMaskBuilderLayout, plane, width, height, blur, intensity, rng);
      const std::vector<uint16_t> wantIntermediate = reference::ReferenceIntermediate(plane.data(), width, height, r);
      const std::vector<uint8_t> want = reference::ReferenceTentBlur(plane.data(), width, height, blur, intensity);
      const std::string where = std::string(blurtest::PlaneKindName(kind)) + " " + std::to_string(width) + " x " +
                                std::to_string(height) + ", blur " + std::to_string(blur) + ", intensity " +
                                std::to_string(intensity);
      ASSERT_EQ(got.intermediate, wantIntermediate) << where;
      ASSERT_EQ(got.destination, want) << where << ": " << FirstDifference(got.destination, want, width);
      ASSERT_EQ(got.damage, "") << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRadiusAndLevel, TentBlurAgainstReference,
                         ::testing::Combine(::testing::Range(2, 51), ::testing::ValuesIn(blurtest::AllLevels())),
                         [](const ::testing::TestParamInfo<std::tuple<int32_t, lls::VectorLevel>>& named) {
                           return "r" + std::to_string(std::get<0>(named.param)) + "_" +
                                  blurtest::LevelName(std::get<1>(named.param));
                         });

// What the processor offers, asked of the compiler's own feature check rather than of the table.
// The build compiles the SSE2 and AVX2 siblings on every x86-64 target, with GCC and Clang alike.
enum class Machine { kNotX8664, kX8664WithoutAvx2, kX8664WithAvx2 };

Machine ThisMachine() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? Machine::kX8664WithAvx2 : Machine::kX8664WithoutAvx2;
#elif defined(__x86_64__) || defined(_M_X64)
#error "no feature check for this compiler: add one"
#else
  return Machine::kNotX8664;
#endif
}

const char* MachineName(Machine machine) {
  return machine == Machine::kX8664WithAvx2      ? "x86-64 with AVX2"
         : machine == Machine::kX8664WithoutAvx2 ? "x86-64 without AVX2"
                                                 : "not x86-64";
}

// The table as it must read, written out by hand: each level, most capable first, its name, its
// fallback, and on which processors it runs itself.
TEST(VectorLevel, TheTableListsEveryLevelWithItsFallbackAndRunsWhatTheProcessorOffers) {
  using lls::VectorLevel;
  const Machine machine = ThisMachine();
  const bool x8664 = machine != Machine::kNotX8664;
  const struct {
    VectorLevel level;
    const char* name;
    VectorLevel fallback;
    bool runs;
  } kRows[] = {
      {VectorLevel::kAvx2, "Avx2", VectorLevel::kSse2, machine == Machine::kX8664WithAvx2},
      {VectorLevel::kSse2, "Sse2", VectorLevel::kScalar, x8664},
      {VectorLevel::kScalar, "Scalar", VectorLevel::kScalar, true},
  };
  SCOPED_TRACE(MachineName(machine));
  const lls::LevelTable table = lls::VectorLevels();
  ASSERT_EQ(table.count, std::size(kRows));
  for (size_t i = 0; i < table.count; ++i) {
    const lls::LevelPasses& row = table.rows[i];
    SCOPED_TRACE(kRows[i].name);
    EXPECT_EQ(row.level, kRows[i].level);
    EXPECT_STREQ(row.name, kRows[i].name);
    EXPECT_EQ(row.fallback, kRows[i].fallback);
    EXPECT_EQ(row.runs, kRows[i].runs);
    if (row.runs) {
      EXPECT_TRUE(row.accumulate != nullptr && row.gain != nullptr && row.gatherAlpha != nullptr &&
                  row.scatterAlpha != nullptr);
    }
  }
}

// Worked examples of the choice: the level wanted and the processor give the level that runs,
// its row handed out whole; the best is what a want of the most capable level gets. Only the
// examples for the processor this test runs on can be checked here.
TEST(VectorLevel, AWantedLevelIsLoweredToTheLevelThisProcessorRuns) {
  using lls::VectorLevel;
  const struct {
    Machine machine;
    VectorLevel wanted;
    VectorLevel chosen;
  } kChoices[] = {
      {Machine::kX8664WithAvx2, VectorLevel::kAvx2, VectorLevel::kAvx2},
      {Machine::kX8664WithAvx2, VectorLevel::kSse2, VectorLevel::kSse2},
      {Machine::kX8664WithAvx2, VectorLevel::kScalar, VectorLevel::kScalar},
      {Machine::kX8664WithoutAvx2, VectorLevel::kAvx2, VectorLevel::kSse2},
      {Machine::kX8664WithoutAvx2, VectorLevel::kSse2, VectorLevel::kSse2},
      {Machine::kX8664WithoutAvx2, VectorLevel::kScalar, VectorLevel::kScalar},
      {Machine::kNotX8664, VectorLevel::kAvx2, VectorLevel::kScalar},
      {Machine::kNotX8664, VectorLevel::kSse2, VectorLevel::kScalar},
      {Machine::kNotX8664, VectorLevel::kScalar, VectorLevel::kScalar},
  };
  const Machine machine = ThisMachine();
  SCOPED_TRACE(MachineName(machine));
  int checked = 0;
  for (const auto& c : kChoices) {
    if (c.machine != machine) continue;
    ++checked;
    SCOPED_TRACE(std::string("wanted ") + blurtest::LevelName(c.wanted));
    EXPECT_EQ(lls::AvailableVectorLevel(c.wanted), c.chosen);
    const lls::LevelPasses& given = lls::PassesAt(c.wanted);
    EXPECT_EQ(given.level, c.chosen);
    EXPECT_TRUE(given.runs);
    EXPECT_TRUE(given.accumulate != nullptr && given.gain != nullptr && given.gatherAlpha != nullptr &&
                given.scatterAlpha != nullptr);
    const lls::LevelTable table = lls::VectorLevels();
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const lls::LevelPasses& row) { return &row == &given; }))
        << "the row handed out is the table's own";
    if (c.wanted == VectorLevel::kAvx2) {
      EXPECT_EQ(lls::BestVectorLevel(), c.chosen);
    }
  }
  EXPECT_EQ(checked, 3) << "one example for each level wanted";
}

class TentBlurPlaneAtLevel : public blurtest::EveryLevel {};
INSTANTIATE_TEST_SUITE_P(, TentBlurPlaneAtLevel, ::testing::ValuesIn(blurtest::AllLevels()), blurtest::LevelParamName);

// The vector levels take sixteen rows and sixteen or thirty-two positions at a time, and sixteen
// columns in the vertical pass: every width and height from 1 to 40, so that each vector loop meets
// every remainder, with the kernel wider and narrower than the plane, and odd strides that
// keep the rows' starts off any alignment.
TEST_P(TentBlurPlaneAtLevel, EverySizeAroundTheVectorWidths) {
  const Layout oddStrides{"odd source and destination strides, separate planes", 3, 0, 7, 1, false, false};
  std::mt19937 rng(17);
  for (int32_t width = 1; width <= 40; ++width) {
    for (int32_t height = 1; height <= 40; ++height) {
      const int32_t r = (width * 7 + height * 3) % 4 == 0 ? 50 : 2 + (width + 2 * height) % 19;
      const int32_t blur = r * kOne;
      const int32_t intensity = (width + height) % 3 == 0 ? 600 * kOne : 37 * kOne;
      const Layout& layout = (width + height) % 2 == 0 ? kMaskBuilderLayout : oddStrides;
      const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kNoise, width, height, rng);
      const EngineResult got = RunEngine(GetParam(), layout, plane, width, height, blur, intensity, rng);
      const std::string where = std::string(layout.name) + ", " + std::to_string(width) + " x " +
                                std::to_string(height) + ", r " + std::to_string(r);
      ASSERT_EQ(got.intermediate, reference::ReferenceIntermediate(plane.data(), width, height, r)) << where;
      ASSERT_EQ(got.destination, reference::ReferenceTentBlur(plane.data(), width, height, blur, intensity)) << where;
      ASSERT_EQ(got.damage, "") << where;
    }
  }
}

// Widths and heights around 2r ± 1 (the normal/wide switch) and around the vector widths above
// them, for the radii whose tents end inside a vector tile and across one.
TEST_P(TentBlurPlaneAtLevel, SizesAroundTheSwitchAndTheTiles) {
  std::mt19937 rng(19);
  for (const int32_t r : {2, 7, 8, 15, 16, 17, 31, 50}) {
    std::vector<int32_t> sides;
    for (const int32_t base : {2 * r, 2 * r + 16, 2 * r + 32, 2 * r + 100}) {
      for (int32_t d = -1; d <= 1; ++d) {
        sides.push_back(base + d);
      }
    }
    for (size_t i = 0; i < sides.size(); ++i) {
      const int32_t width = sides[i];
      const int32_t height = sides[(i * 5 + 3) % sides.size()];
      const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kNoise, width, height, rng);
      const int32_t blur = r * kOne - 17;
      const EngineResult got = RunEngine(GetParam(), kMaskBuilderLayout, plane, width, height, blur, 100 * kOne, rng);
      const std::string where = std::to_string(width) + " x " + std::to_string(height) + ", r " + std::to_string(r);
      ASSERT_EQ(got.intermediate, reference::ReferenceIntermediate(plane.data(), width, height, r)) << where;
      ASSERT_EQ(got.destination, reference::ReferenceTentBlur(plane.data(), width, height, blur, 100 * kOne)) << where;
    }
  }
}

// Planes of about three million samples make the vector levels write around the caches
// (non-temporal stores, for rows that start 16-byte aligned): the same bytes as the scalar path, with
// rows of an even width (every row aligned where the plane is) and of an odd one (alternate rows not).
TEST_P(TentBlurPlaneAtLevel, LargePlanesMatchTheScalarPath) {
  if (GetParam() == lls::VectorLevel::kScalar) {
    GTEST_SKIP() << "the scalar path is the yardstick here";
  }
  std::mt19937 rng(37);
  for (const int32_t width : {2048, 2051}) {
    // Just past the size where the passes begin to stream: 3 bytes a sample in the 8-bit and 16-bit planes.
    const auto height = static_cast<int32_t>(lls::kStreamingPlaneBytes / (3 * width) + 1);
    ASSERT_TRUE(lls::StreamsStores(int64_t{width} * height));
    const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kSparseMask, width, height, rng);
    for (const int32_t r : {2, 50}) {
      const EngineResult got = RunEngine(GetParam(), kMaskBuilderLayout, plane, width, height, r * kOne, 0, rng);
      const EngineResult want =
          RunEngine(lls::VectorLevel::kScalar, kMaskBuilderLayout, plane, width, height, r * kOne, 0, rng);
      ASSERT_EQ(got.intermediate, want.intermediate) << width << " x " << height << ", r " << r;
      ASSERT_EQ(got.destination, want.destination) << width << " x " << height << ", r " << r;
    }
  }
}

// Outside 0 ... 600 % the emit product may wrap around; every level still writes the scalar path's bytes.
TEST_P(TentBlurPlaneAtLevel, IntensitiesOutsideTheRangeMatchTheScalarPath) {
  std::mt19937 rng(43);
  const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kNoise, 61, 37, rng);
  for (const int32_t intensity : {-200 * kOne, -1, 600 * kOne + 1, 10000 * kOne, INT32_MAX}) {
    for (const int32_t r : {2, 9, 50}) {
      const EngineResult got = RunEngine(GetParam(), kMaskBuilderLayout, plane, 61, 37, r * kOne, intensity, rng);
      const EngineResult want =
          RunEngine(lls::VectorLevel::kScalar, kMaskBuilderLayout, plane, 61, 37, r * kOne, intensity, rng);
      ASSERT_EQ(got.destination, want.destination) << "intensity " << intensity << ", r " << r;
    }
  }
}

TEST_P(TentBlurPlaneAtLevel, LayoutsAndBuffers) {
  const Layout layouts[] = {
      kMaskBuilderLayout,
      {"padded, in place", 5, 0, 5, 0, false, true},
      {"separate planes, destination rows padded and followed by spare rows", 3, 0, 13, 3, false, false},
      {"odd intermediate stride (rounds down)", 0, 3, 0, 0, false, true},
      {"odd intermediate stride of one spare byte", 0, 1, 0, 0, false, false},
      {"bottom-up planes (negative strides)", 2, 4, 6, 2, true, false},
      {"garbage in the scratch, spare scratch words", 0, 0, 0, 0, false, true, true, 9},
  };
  struct Size {
    int32_t width, height, blur, intensity;
  };
  const Size sizes[] = {{39, 23, 3 * kOne, 0},         {9, 30, 5 * kOne + 3, 100 * kOne},
                        {40, 6, 3 * kOne + 77, 600 * kOne}, {1, 1, 0, 0},
                        {131, 71, 50 * kOne, 37 * kOne},  {103, 101, 50 * kOne - 1000, 5 * kOne}};
  std::mt19937 rng(11);
  for (const Layout& layout : layouts) {
    for (const Size& s : sizes) {
      const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kNoise, s.width, s.height, rng);
      const EngineResult got = RunEngine(GetParam(), layout, plane, s.width, s.height, s.blur, s.intensity, rng);
      const std::string where = std::string(layout.name) + ", " + std::to_string(s.width) + " x " +
                                std::to_string(s.height);
      EXPECT_EQ(got.destination, reference::ReferenceTentBlur(plane.data(), s.width, s.height, s.blur, s.intensity))
          << where;
      EXPECT_EQ(got.intermediate,
                reference::ReferenceIntermediate(plane.data(), s.width, s.height, reference::ReferenceRadius(s.blur)))
          << where;
      EXPECT_EQ(got.damage, "") << where;
    }
  }
}

TEST_P(TentBlurPlaneAtLevel, InPlaceEqualsSeparatePlanes) {
  const Layout separate{"separate planes", 0, 0, 0, 0, false, false};
  std::mt19937 rng(13);
  for (const int32_t r : {2, 7, 50}) {
    for (const int32_t size : {2 * r, 2 * r + 1, 3 * r + 10}) {
      const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kSparseMask, size + 3, size, rng);
      const EngineResult inPlace =
          RunEngine(GetParam(), kMaskBuilderLayout, plane, size + 3, size, r * kOne, 50 * kOne, rng);
      const EngineResult outOfPlace = RunEngine(GetParam(), separate, plane, size + 3, size, r * kOne, 50 * kOne, rng);
      EXPECT_EQ(inPlace.destination, outOfPlace.destination) << "r " << r << " size " << size;
    }
  }
}

// Where the whole tent lies inside a constant plane (r − 1 samples from every side) the value comes
// back unchanged at 0 % and doubled, up to 255, at 100 %: a check of the engine and of the reference.
TEST_P(TentBlurPlaneAtLevel, ConstantPlaneInteriorKeepsItsValue) {
  for (const int32_t r : {2, 3, 4, 9, 25, 40, 50}) {
    for (const int value : {1, 77, 128, 200, 255}) {
      for (const int32_t percent : {0, 100}) {
        const int32_t width = 2 * r + 5;
        const int32_t height = 3 * r;
        std::vector<uint8_t> plane(static_cast<size_t>(width * height), static_cast<uint8_t>(value));
        std::vector<uint16_t> intermediate(plane.size());
        std::vector<uint32_t> scratch(static_cast<size_t>(2 * width));
        const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        lls::TentBlurPlaneAtLevel(GetParam(), r * kOne, percent * kOne, {plane.data(), width},
                                  {intermediate.data(), 2 * width}, {plane.data(), width}, rect, rect, scratch.data());
        const int expected = percent == 0 ? value : std::min(255, 2 * value);
        for (int32_t y = r - 1; y <= height - r; ++y) {
          for (int32_t x = r - 1; x <= width - r; ++x) {
            ASSERT_EQ(plane[static_cast<size_t>(y * width + x)], expected)
                << "r " << r << " value " << value << " at " << percent << " %, x " << x << " y " << y;
          }
        }
      }
    }
  }
}

// A single sample meets only the tent's centre weight r: the 8.8 value is floor(256 · v / r).
TEST_P(TentBlurPlaneAtLevel, SingleSampleWeighsByTheCentreTap) {
  for (int32_t r = 2; r <= 50; ++r) {
    uint8_t sample = 255;
    uint16_t intermediate = 0;
    uint32_t scratch[2] = {};
    const lls::PlaneRect rect{0, 0, 1, 1};
    lls::TentBlurPlaneAtLevel(GetParam(), r * kOne, 0, {&sample, 1}, {&intermediate, 2}, {&sample, 1}, rect, rect,
                              scratch);
    EXPECT_EQ(intermediate, 256 * 255 / r) << "r " << r;
    if (r == 2) {
      EXPECT_EQ(sample, 64);
    }
  }
}

}  // namespace

// The public ring form, at the best level, on planes taller than its ring: the reference's bytes, in
// a ring of exactly the rows it asks for.
TEST(TentBlurPlaneThroughRing, TallPlanesNeedOnlyTheRingsRows) {
  std::mt19937 rng(37);
  for (const int32_t r : {2, 50}) {
    for (const int32_t width : {1, 64, 333}) {
      const int32_t height = 1200;
      const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kSparseMask, width, height, rng);
      const int32_t ringRows = lls::TentBlurRingRows(r * kOne, width, height);
      ASSERT_LT(ringRows, height) << "the ring is the whole plane: the test shows nothing";
      std::vector<uint8_t> destination(plane.size(), 0x5A);
      std::vector<uint16_t> ring(static_cast<size_t>(ringRows) * static_cast<size_t>(width));
      std::vector<uint32_t> scratch(static_cast<size_t>(2 * width));
      const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
      lls::TentBlurPlaneThroughRing(r * kOne, 100 * kOne, {const_cast<uint8_t*>(plane.data()), width},
                                    {ring.data(), 2 * width}, {destination.data(), width}, rect, rect,
                                    scratch.data());
      EXPECT_EQ(destination, reference::ReferenceTentBlur(plane.data(), width, height, r * kOne, 100 * kOne))
          << "r " << r << ", width " << width;
    }
  }
}

// Planes wider than the cache holds a ring for go by column strips, each reading 2r source columns
// past its own: the reference's bytes, apart with padded destination rows and in place (where a strip
// would read what the one before wrote), with nothing written past the ring's rows.
TEST(TentBlurPlaneThroughRing, WidePlanesGoByStripsWithTheSameBytes) {
  std::mt19937 rng(41);
  for (const int32_t r : {17, 50}) {
    const int32_t height = 300;
    // The strips' width follows the processor's cache: wide enough to need strips on this one.
    int32_t width = 5000;
    while (lls::RingStripColumns(r, width, height) >= width && width < 30000) width += 2500;
    ASSERT_LT(lls::RingStripColumns(r, width, height), width) << "one strip: the test shows nothing";
    const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kNoise, width, height, rng);
    const std::vector<uint8_t> want = reference::ReferenceTentBlur(plane.data(), width, height, r * kOne, 250 * kOne);
    const int32_t ringRows = lls::TentBlurRingRows(r * kOne, width, height);
    for (const bool inPlace : {false, true}) {
      std::vector<uint8_t> source = plane;
      const int32_t destinationStride = inPlace ? width : width + 7;
      std::vector<uint8_t> separate(static_cast<size_t>(destinationStride) * height, kGuardByte);
      uint8_t* destination = inPlace ? source.data() : separate.data();
      // The ring, then a guard row that must keep its samples.
      std::vector<uint16_t> ring(static_cast<size_t>(ringRows + 1) * static_cast<size_t>(width), kGuardSample);
      std::vector<uint32_t> scratch(static_cast<size_t>(2 * width));
      const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
      lls::TentBlurPlaneThroughRing(r * kOne, 250 * kOne, {source.data(), width}, {ring.data(), 2 * width},
                                    {destination, destinationStride}, rect, rect, scratch.data());
      const std::string where = "r " + std::to_string(r) + (inPlace ? ", in place" : ", apart");
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = destination + ptrdiff_t{y} * destinationStride;
        ASSERT_TRUE(std::equal(row, row + width, want.begin() + ptrdiff_t{y} * width)) << where << ", row " << y;
        ASSERT_TRUE(std::all_of(row + width, row + destinationStride, [](uint8_t b) { return b == kGuardByte; }))
            << where << ", row " << y;
      }
      ASSERT_TRUE(std::all_of(ring.end() - width, ring.end(), [](uint16_t v) { return v == kGuardSample; })) << where;
      if (!inPlace) {
        ASSERT_EQ(source, plane) << where;
      }
    }
  }
}

// Strips of a destination grown past the source by r − 1 (as the glow's is) or shrunk inside it by
// r + 1, the farthest a segment plan allows: the whole plane's bytes, where the first and last strips'
// source spans are cut at the source's edges.
TEST(TentBlurPlaneThroughRing, StripsOfGrownAndShrunkDestinationsMatchTheWholePlane) {
  std::mt19937 rng(43);
  for (const int32_t r : {2, 25, 50}) {
    for (const int32_t margin : {1 - r, r + 1}) {
      const int32_t sourceWidth = 6000;
      const int32_t height = 160;
      const int32_t width = sourceWidth - 2 * margin;
      if (lls::RingStripColumns(r, width, height) >= width) {
        continue;  // a ring of this radius fits the cache whole at this width
      }
      const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kSparseMask, sourceWidth, height, rng);
      const lls::PlaneRect sourceRect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(sourceWidth)};
      const lls::PlaneRect destRect{0, static_cast<int16_t>(margin), static_cast<int16_t>(height),
                                    static_cast<int16_t>(sourceWidth - margin)};
      std::vector<uint32_t> scratch(static_cast<size_t>(2 * width));
      std::vector<uint16_t> whole(static_cast<size_t>(height) * static_cast<size_t>(width));
      std::vector<uint8_t> want(static_cast<size_t>(height) * static_cast<size_t>(width));
      lls::TentBlurPlane(r * kOne, 100 * kOne, {const_cast<uint8_t*>(plane.data()), sourceWidth},
                         {whole.data(), 2 * width}, {want.data(), width}, sourceRect, destRect, scratch.data());
      std::vector<uint16_t> ring(static_cast<size_t>(lls::TentBlurRingRows(r * kOne, width, height)) *
                                 static_cast<size_t>(width));
      std::vector<uint8_t> got(want.size(), kGuardByte);
      lls::TentBlurPlaneThroughRing(r * kOne, 100 * kOne, {const_cast<uint8_t*>(plane.data()), sourceWidth},
                                    {ring.data(), 2 * width}, {got.data(), width}, sourceRect, destRect,
                                    scratch.data());
      EXPECT_EQ(got, want) << "r " << r << ", margin " << margin;
    }
  }
}
