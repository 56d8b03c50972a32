// Frames finished in any order leave in index order, a stop lets no later frame through, and a
// frame that passes its turn lets the later ones through without being written.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "frames/FrameOrder.h"

namespace outerglow {
namespace {

TEST(FrameOrder, FramesFinishedInAnyOrderLeaveInIndexOrderAndStopAtTheFirstFailure) {
  for (const size_t failAt : {size_t{40}, size_t{0}, SIZE_MAX}) {
    constexpr size_t kFrames = 64;
    std::vector<size_t> order(kFrames);
    for (size_t i = 0; i < kFrames; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<uint32_t>(failAt)));
    FrameOrder frames;
    std::mutex mutex;
    std::vector<size_t> written;
    std::vector<std::thread> threads;
    // Every frame on its own thread, started in shuffled order: each waits for its turn.
    for (const size_t index : order) {
      threads.emplace_back([&, index] {
        if (index == failAt) {
          frames.StopFrom(index);
          return;
        }
        if (!frames.WaitTurn(index)) return;
        {
          std::lock_guard<std::mutex> lock(mutex);
          written.push_back(index);
        }
        frames.Written(index);
      });
    }
    for (std::thread& thread : threads) thread.join();
    const size_t expected = std::min(failAt, kFrames);
    ASSERT_EQ(written.size(), expected) << failAt;
    for (size_t i = 0; i < expected; ++i) EXPECT_EQ(written[i], i);
  }
}

TEST(FrameOrder, PassedFramesAreLeftOutAndTheFramesAfterThemStillLeaveInOrder) {
  // Passed frames at the start, in a run, and at the end, each turn passed before or after it came.
  const std::vector<size_t> kPassed = {0, 7, 8, 9, 30, 63};
  constexpr size_t kFrames = 64;
  std::vector<size_t> order(kFrames);
  for (size_t i = 0; i < kFrames; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  FrameOrder frames;
  std::mutex mutex;
  std::vector<size_t> written;
  std::vector<std::thread> threads;
  for (const size_t index : order) {
    threads.emplace_back([&, index] {
      if (std::find(kPassed.begin(), kPassed.end(), index) != kPassed.end()) {
        frames.Pass(index);
        return;
      }
      if (!frames.WaitTurn(index)) return;
      {
        std::lock_guard<std::mutex> lock(mutex);
        written.push_back(index);
      }
      frames.Written(index);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<size_t> expected;
  for (size_t i = 0; i < kFrames; ++i) {
    if (std::find(kPassed.begin(), kPassed.end(), i) == kPassed.end()) expected.push_back(i);
  }
  EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace outerglow
