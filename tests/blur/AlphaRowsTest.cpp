// The alpha row copies at every vector level: every count around the vector widths, rows that start
// at any byte alignment, and nothing touched but the alpha bytes of the counted pixels and the
// counted samples.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "Levels.h"
#include "blur/VectorLevel.h"

namespace {

constexpr size_t kPixelBytes = 4;
constexpr size_t kGuardBytes = 80;  // beyond the last counted pixel or sample: must keep its values

class AlphaRows : public blurtest::EveryLevel {};
INSTANTIATE_TEST_SUITE_P(, AlphaRows, ::testing::ValuesIn(blurtest::AllLevels()), blurtest::LevelParamName);

std::vector<uint8_t> RandomBytes(size_t count, std::mt19937& rng) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) {
    b = static_cast<uint8_t>(rng());
  }
  return bytes;
}

TEST_P(AlphaRows, GatherTakesTheFirstByteOfEachPixel) {
  const lls::LevelPasses& passes = lls::PassesAt(GetParam());
  std::mt19937 rng(23);
  for (size_t count = 0; count <= 100; ++count) {
    for (size_t misalignment = 0; misalignment < 4; ++misalignment) {
      const std::vector<uint8_t> pixels = RandomBytes(misalignment + count * kPixelBytes + kGuardBytes, rng);
      std::vector<uint8_t> samples = RandomBytes(misalignment + count + kGuardBytes, rng);
      std::vector<uint8_t> want = samples;
      for (size_t x = 0; x < count; ++x) {
        want[misalignment + x] = pixels[misalignment + x * kPixelBytes];
      }
      passes.gatherAlpha(pixels.data() + misalignment, samples.data() + misalignment, count);
      ASSERT_EQ(samples, want) << count << " pixels, " << misalignment << " bytes off";
    }
  }
}

TEST_P(AlphaRows, ScatterWritesOnlyTheAlphaBytes) {
  const lls::LevelPasses& passes = lls::PassesAt(GetParam());
  std::mt19937 rng(29);
  for (size_t count = 0; count <= 100; ++count) {
    for (size_t misalignment = 0; misalignment < 4; ++misalignment) {
      const std::vector<uint8_t> samples = RandomBytes(misalignment + count + kGuardBytes, rng);
      std::vector<uint8_t> pixels = RandomBytes(misalignment + count * kPixelBytes + kGuardBytes, rng);
      std::vector<uint8_t> want = pixels;
      for (size_t x = 0; x < count; ++x) {
        want[misalignment + x * kPixelBytes] = samples[misalignment + x];
      }
      passes.scatterAlpha(samples.data() + misalignment, pixels.data() + misalignment, count);
      ASSERT_EQ(pixels, want) << count << " pixels, " << misalignment << " bytes off";
    }
  }
}

}  // namespace
