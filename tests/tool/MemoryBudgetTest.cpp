// The memory budget shared by a batch's jobs and --max-memory. (The render's need is checked
// against what the process really holds, in MemoryPeakTest.cpp.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "budget/MemoryBudget.h"
#include "options/Options.h"

namespace outerglow {
namespace {

// The reclaim runs at the moment a reservation is about to wait: the test sees the wait begin
// instead of guessing it from a sleep.
TEST(MemoryBudget, ANeedLargerThanTheWholeBudgetFailsAtOnceOthersWaitTheirTurn) {
  MemoryBudget budget(100);
  std::promise<void> waitBegins;
  std::atomic<int> reclaims{0};
  budget.SetReclaim([&] {
    if (reclaims++ == 0) waitBegins.set_value();
  });
  MemoryReservation first;
  ASSERT_TRUE(first.Take(budget, 70));
  MemoryReservation tooLarge;
  EXPECT_FALSE(tooLarge.Take(budget, 101));  // would wait for ever: refused, while 70 are held
  EXPECT_EQ(reclaims, 0) << "a refusal is not a wait";

  std::atomic<bool> secondHeld{false};
  std::thread second([&] {
    MemoryReservation reservation;
    EXPECT_TRUE(reservation.Take(budget, 40));  // 30 free: waits for the first
    secondHeld = true;
  });
  ASSERT_EQ(waitBegins.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready)
      << "took 40 of the 30 left without waiting";
  EXPECT_FALSE(secondHeld) << "took 40 of the 30 left";
  EXPECT_FALSE(budget.TryReserve(1)) << "nothing is kept past a waiting reservation";
  ASSERT_TRUE(budget.TryReserveWithin(30)) << "an image's helpers take what is free, waiters or not";
  budget.Release(30);
  first.Reset();
  second.join();
  EXPECT_TRUE(secondHeld);
  MemoryReservation whole;
  EXPECT_TRUE(whole.Take(budget, 100));  // everything given back
}

TEST(ParseByteSize, WholeNumbersWithBinaryUnits) {
  const struct {
    const char* text;
    uint64_t bytes;
  } kGood[] = {{"1", 1},
               {"4096", 4096},
               {"512K", 512u << 10},
               {"512k", 512u << 10},
               {"700M", uint64_t{700} << 20},
               {"4G", uint64_t{4} << 30},
               {"4GB", uint64_t{4} << 30},
               {"4GiB", uint64_t{4} << 30},
               {"2T", uint64_t{2} << 40}};
  for (const auto& c : kGood) {
    uint64_t bytes = 0;
    EXPECT_TRUE(ParseByteSize(c.text, &bytes)) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
  for (const char* text : {"", "0", "0G", "G", "-1G", "1.5G", "4X", "4GG", "4 G", "99999999999999999999",
                           "16777216T", "4Gi"}) {
    uint64_t bytes = 0;
    EXPECT_FALSE(ParseByteSize(text, &bytes)) << text;
  }
}

}  // namespace
}  // namespace outerglow
