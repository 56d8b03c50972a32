// The memory budget shared by a batch's jobs, the render's need it is asked for, and --max-memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MemoryBudget.h"
#include "Options.h"
#include "RenderMemory.h"

namespace outerglow {
namespace {

TEST(MemoryBudget, ANeedLargerThanTheWholeBudgetFailsAtOnceOthersWaitTheirTurn) {
  MemoryBudget budget(100);
  MemoryReservation first;
  ASSERT_TRUE(first.Take(budget, 70));
  MemoryReservation tooLarge;
  EXPECT_FALSE(tooLarge.Take(budget, 101));  // would wait for ever: refused, while 70 are held

  std::atomic<bool> secondHeld{false};
  std::thread second([&] {
    MemoryReservation reservation;
    EXPECT_TRUE(reservation.Take(budget, 40));  // 30 free: waits for the first
    secondHeld = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(secondHeld) << "took 40 of the 30 left";
  first.Reset();
  second.join();
  EXPECT_TRUE(secondHeld);
  MemoryReservation whole;
  EXPECT_TRUE(whole.Take(budget, 100));  // everything given back
}

TEST(RenderMemoryNeed, CountsBothLayerCopiesAndBothOutputCopies) {
  const uint64_t layer = uint64_t{4} * 30000 * 20000;
  const uint64_t output = uint64_t{4} * 30000 * 20011;
  EXPECT_EQ(RenderMemoryNeed(30000, 20000, 30000, 20011), 2 * layer + 2 * output + (uint64_t{16} << 20));
  EXPECT_EQ(RenderMemoryNeed(0, 0, 1, 1), uint64_t{2} * 4 + (uint64_t{16} << 20));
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
