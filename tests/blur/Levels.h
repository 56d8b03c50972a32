// The engine's vector levels for the tests: every level that this build and processor can run is
// tested against the same references; a level that cannot run here is skipped, not faked.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "blur/VectorLevel.h"

namespace blurtest {

inline constexpr lls::VectorLevel kAllLevels[] = {lls::VectorLevel::kScalar, lls::VectorLevel::kSse2,
                                                  lls::VectorLevel::kAvx2};

inline const char* LevelName(lls::VectorLevel level) {
  switch (level) {
    case lls::VectorLevel::kScalar:
      return "Scalar";
    case lls::VectorLevel::kSse2:
      return "Sse2";
    case lls::VectorLevel::kAvx2:
      return "Avx2";
  }
  return "Unknown";
}

// True when `level` itself runs here, and not a lower one in its place.
inline bool LevelRuns(lls::VectorLevel level) { return lls::AvailableVectorLevel(level) == level; }

// For TEST_P suites over the levels alone.
class EveryLevel : public ::testing::TestWithParam<lls::VectorLevel> {
 protected:
  void SetUp() override {
    if (!LevelRuns(GetParam())) {
      GTEST_SKIP() << LevelName(GetParam()) << " does not run on this build or processor";
    }
  }
};

inline std::string LevelParamName(const ::testing::TestParamInfo<lls::VectorLevel>& info) {
  return LevelName(info.param);
}

}  // namespace blurtest

namespace lls {
// Test output names a level instead of printing its bytes.
inline void PrintTo(VectorLevel level, std::ostream* out) { *out << blurtest::LevelName(level); }
}  // namespace lls
