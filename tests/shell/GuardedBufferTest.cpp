// The host's output buffers: fresh memory holds the marker byte, never the zeros a module that
// leaves pixels unwritten would pass for cleared; a recycled block is not filled again.
#include <gtest/gtest.h>

#include <algorithm>

#include "BlockRecycler.h"
#include "HostCall.h"

namespace shelltest {
namespace {

TEST(GuardedBuffer, NewMemoryIsMarkedAndARecycledBlockKeepsItsLastBytes) {
  constexpr int32_t kWidth = 640, kHeight = 480;  // past the recycler's smallest kept block
  constexpr uint8_t kMarker = 0xCD, kWritten = 0x11;
  const auto every = [](const minihost::GuardedBuffer& buffer, uint8_t byte) {
    const std::vector<uint8_t> bytes = buffer.Snapshot();
    return std::all_of(bytes.begin(), bytes.end(), [byte](uint8_t b) { return b == byte; });
  };
  minihost::FreeRecycledBlocks();
  {
    minihost::GuardedBuffer fresh(kWidth, kHeight, minihost::GuardedBuffer::FilledWhenNew{kMarker});
    EXPECT_TRUE(every(fresh, kMarker));
    EXPECT_TRUE(fresh.GuardsIntact());
    for (int32_t y = 0; y < kHeight; ++y) std::fill_n(fresh.row(y), 4 * kWidth, kWritten);
  }
  minihost::GuardedBuffer again(kWidth, kHeight, minihost::GuardedBuffer::FilledWhenNew{kMarker});
  EXPECT_TRUE(every(again, kWritten));
  EXPECT_TRUE(again.GuardsIntact());
  minihost::FreeRecycledBlocks();
}

}  // namespace
}  // namespace shelltest
