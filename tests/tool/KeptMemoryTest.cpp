// Memory kept between images is paid for from the budget: kept only where there is room, taken
// over by the next image, and freed before anyone would wait for the budget.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KeptMemory.h"
#include "MemoryBudget.h"

namespace outerglow {
namespace {

// Free bytes of `budget`, found by taking them without waiting.
uint64_t FreeBytes(MemoryBudget& budget) {
  uint64_t low = 0, high = budget.total();
  while (low < high) {
    const uint64_t mid = low + (high - low + 1) / 2;
    if (budget.TryReserve(mid)) {
      budget.Release(mid);
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

// One image done on `memory`: its layer, result and file of these sizes, then Finish.
void FinishImage(KeptImageMemory& memory, MemoryBudget& budget, size_t layer, size_t glow, size_t png) {
  memory.Begin();
  memory.layer.pixels.resize(layer);
  memory.outcome.glow.pixels.resize(glow);
  memory.png.resize(png);
  memory.Finish(budget);
}

TEST(KeptImageMemory, KeepsWhatTheBudgetHasRoomForAndFreesTheRest) {
  MemoryBudget budget(10000);
  KeptImageMemory memory;
  FinishImage(memory, budget, 3000, 4000, 0);
  EXPECT_GE(memory.layer.pixels.capacity(), 3000u) << "room enough: kept";
  EXPECT_EQ(FreeBytes(budget), 10000 - memory.layer.pixels.capacity() - memory.outcome.glow.pixels.capacity());

  // The next image takes it over: the kept reservation is given back, its need now covers it.
  memory.Begin();
  memory.Admitted(3000, 4000);
  EXPECT_EQ(FreeBytes(budget), 10000u);
  // Too little room at the end: freed, nothing reserved.
  const bool taken = budget.TryReserve(5000);
  ASSERT_TRUE(taken);
  memory.Finish(budget);
  EXPECT_EQ(memory.layer.pixels.capacity(), 0u);
  EXPECT_EQ(FreeBytes(budget), 5000u);
  budget.Release(5000);
}

TEST(KeptImageMemory, AnImageAdmittedSmallerFreesWhatItWillNotUse) {
  MemoryBudget budget(100000);
  KeptImageMemory memory;
  FinishImage(memory, budget, 8000, 9000, 500);
  memory.Begin();
  memory.Admitted(4000, 9000);  // a smaller layer, the same output
  EXPECT_EQ(memory.layer.pixels.capacity(), 0u);
  EXPECT_GE(memory.outcome.glow.pixels.capacity(), 9000u);
  EXPECT_GE(memory.png.capacity(), 500u);
  memory.Finish(budget);
  memory.Drop();
  EXPECT_EQ(FreeBytes(budget), 100000u);
}

// A thread that would wait for the budget first frees what idle threads keep, so kept memory
// never holds an image back.
TEST(KeptImageMemory, AWaitingReservationReclaimsIdleMemoryFirst) {
  MemoryBudget budget(10000);
  budget.SetReclaim([] { KeptImageMemory::ReclaimIdle(); });
  KeptImageMemory stays;
  FinishImage(stays, budget, 6000, 0, 0);
  ASSERT_EQ(FreeBytes(budget), 10000 - stays.layer.pixels.capacity());
  MemoryReservation image;
  ASSERT_TRUE(image.Take(budget, 9000)) << "the idle memory was reclaimed instead of waited for";
  EXPECT_EQ(stays.layer.pixels.capacity(), 0u);
}

// While an image waits for the budget nothing is kept: what a finishing image leaves is freed,
// so the waiting one gets all that is given back.
TEST(KeptImageMemory, NothingIsKeptWhileAnImageWaits) {
  MemoryBudget budget(10000);
  budget.SetReclaim([] { KeptImageMemory::ReclaimIdle(); });
  MemoryReservation running;
  ASSERT_TRUE(running.Take(budget, 5000));
  std::atomic<bool> admitted{false};
  std::thread waiting([&] {
    MemoryReservation image;
    admitted = image.Take(budget, 9000);
  });
  // TryReserve refuses while someone waits, though 5000 bytes are free.
  while (budget.TryReserve(1)) budget.Release(1);
  KeptImageMemory finishing;
  FinishImage(finishing, budget, 2000, 0, 0);
  EXPECT_EQ(finishing.layer.pixels.capacity(), 0u) << "freed, not kept, while an image waits";
  running.Reset();
  waiting.join();
  EXPECT_TRUE(admitted);
}

}  // namespace
}  // namespace outerglow
