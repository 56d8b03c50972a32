// The engine's vector levels for the tests: every level that this build and processor can run is
// tested against the same references; a level that cannot run here is skipped, not faked.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "blur/VectorLevel.h"

namespace blurtest {

// Every level of the engine's table, most capable first, whether or not it runs here.
inline std::vector<lls::VectorLevel> AllLevels() {
  std::vector<lls::VectorLevel> levels;
  for (const lls::LevelPasses& row : lls::VectorLevels()) levels.push_back(row.level);
  return levels;
}

// The table's name of a level.
inline const char* LevelName(lls::VectorLevel level) {
  for (const lls::LevelPasses& row : lls::VectorLevels()) {
    if (row.level == level) return row.name;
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
