// The tool's streams against hostile input: standard input that is one of the outputs, raw frames
// that end early, numbered outputs that reach one file, a standard output that fails, and named
// files that hold several PNGs.
#include <gtest/gtest.h>

#include "EndToEndRig.h"
#include "MeasuredRun.h"

namespace outerglow {
namespace {

using namespace endtoend;

// A raw frame that ends early holds what arrived, not the frame it announced: 4 bytes of a
// 30000 x 30000 frame fail with their count, and the 3.6 GB of the frame are never touched.
TEST_F(EndToEnd, AShortRawFrameHoldsOnlyTheBytesThatArrived) {
  if (!OG_MEASURES_MEMORY) GTEST_SKIP() << "resident sizes mean little under a sanitizer";
  ScratchFolder folder("short-raw-frame");
  testing::WriteBytes(folder / "four.raw", {1, 2, 3, 4});
  const testing::MeasuredRun run =
      testing::RunMeasured(OG_TOOL_BINARY, {"--max-memory", "64G", "--raw", "30000x30000", "-", "-o", "-"},
                           folder.path(), 0, folder / "four.raw");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("standard input, frame 1: ends 4 bytes into frame 1, which needs 3600000000 bytes"),
            std::string::npos)
      << run.err;
  // The program, its module and its threads' stacks; far below the frame's size.
  constexpr uint64_t kMostResident = uint64_t{256} << 20;
  EXPECT_LT(run.peakBytes, kMostResident);
}

}  // namespace
}  // namespace outerglow
