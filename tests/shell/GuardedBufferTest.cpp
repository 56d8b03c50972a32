// The host's output buffers: fresh memory holds the marker byte, never the zeros a module that
// leaves pixels unwritten would pass for cleared; a recycled block is not filled again. And the
// frames' byte vectors the recycler keeps where a budget pays for them, and the memory it makes
// ahead where a budget pays for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "BlockRecycler.h"
#include "HostCall.h"
#include "WorkerPool.h"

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

// A vector is kept only while an account pays for it, handed back only for its very capacity with
// the bytes it held, and at most three a thread of the pool are kept, the oldest leaving first;
// freeing the kept ones gives every byte back to the account.
TEST(BlockRecycler, KeepsVectorsOnlyWhereBudgetedAndHandsThemBackForTheirSize) {
  constexpr size_t kSize = size_t{3} << 20;
  uint64_t held = 0;
  const auto vectorOf = [](size_t size, uint8_t byte) {
    std::vector<uint8_t> bytes = minihost::TakeBytes(size);
    std::fill(bytes.begin(), bytes.end(), byte);
    return bytes;
  };
  minihost::FreeRecycledBlocks();
  minihost::KeepBytes(vectorOf(kSize, 7));
  EXPECT_TRUE(minihost::TakeKeptBytes(kSize).empty()) << "no account: nothing is kept";

  minihost::SetRecycledBytesAccount([&held](uint64_t bytes) { return (held += bytes, true); },
                                    [&held](uint64_t bytes) { held -= bytes; });
  minihost::KeepBytes(vectorOf(kSize, 7));
  EXPECT_EQ(held, kSize);
  EXPECT_TRUE(minihost::TakeKeptBytes(kSize + 4096).empty()) << "another size is not served";
  std::vector<uint8_t> again = minihost::TakeKeptBytes(kSize);
  ASSERT_EQ(again.size(), kSize);
  EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](uint8_t b) { return b == 7; }));
  EXPECT_EQ(held, 0u);

  const size_t most = 3 * minihost::WorkerPool::Shared().threads();
  std::vector<std::vector<uint8_t>> vectors;
  for (size_t i = 0; i < most + 2; ++i) vectors.emplace_back(kSize, static_cast<uint8_t>(i));
  for (std::vector<uint8_t>& bytes : vectors) minihost::KeepBytes(std::move(bytes));
  EXPECT_EQ(held, most * kSize) << "at most three a thread";
  EXPECT_EQ(minihost::TakeKeptBytes(kSize)[0], 2) << "the oldest two left first";
  EXPECT_EQ(held, (most - 1) * kSize);
  minihost::FreeRecycledBlocks();
  EXPECT_EQ(held, 0u);
  EXPECT_TRUE(minihost::TakeKeptBytes(kSize).empty());
  minihost::SetRecycledBytesAccount({}, {});
}

// Waits until the account has been asked `count` times, as the preparing thread asks it.
bool AskedAtLeast(const std::atomic<int>& asked, int count) {
  for (int tries = 0; tries < 2000 && asked.load() < count; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return asked.load() >= count;
}

// Memory made ahead is made only where an account pays for it, before it is touched, once a
// size; a prepared block is new to its buffer (marked, not taken for a recycled one), a prepared
// vector holds zeros, and freeing gives every byte back.
TEST(BlockRecycler, PreparesOnlyWhatAnAccountPaysForAndHandsItOutAsNew) {
  constexpr int32_t kWidth = 700, kHeight = 500;
  constexpr size_t kVector = size_t{5} << 20;
  constexpr uint8_t kMarker = 0xCD;
  const size_t block = minihost::GuardedBuffer::PackedBlockBytes(kWidth, kHeight);
  minihost::FreeRecycledBlocks();
  minihost::PrepareBlocks({block}, {kVector});
  minihost::FreeRecycledBlocks();
  EXPECT_TRUE(minihost::TakeKeptBytes(kVector).empty()) << "no account: nothing is made";

  std::atomic<int> asked{0};
  std::atomic<uint64_t> held{0};
  minihost::SetRecycledBytesAccount([&](uint64_t) { return (++asked, false); }, [&](uint64_t) { ++asked; });
  minihost::PrepareBlocks({block}, {kVector});
  EXPECT_TRUE(AskedAtLeast(asked, 2));
  minihost::FreeRecycledBlocks();
  EXPECT_EQ(asked.load(), 2) << "refused twice, nothing given back";
  EXPECT_TRUE(minihost::TakeKeptBytes(kVector).empty()) << "a refused size is not made";

  asked = 0;
  minihost::SetRecycledBytesAccount([&](uint64_t bytes) { return (held += bytes, ++asked, true); },
                                    [&](uint64_t bytes) { held -= bytes; });
  // A size below 1 MiB, and sizes asked twice, are passed over.
  minihost::PrepareBlocks({block, 4096, block}, {kVector, kVector});
  ASSERT_TRUE(AskedAtLeast(asked, 2));
  const std::vector<uint8_t> zeros = minihost::TakeKeptBytes(kVector);  // waits for it if under way
  ASSERT_EQ(zeros.size(), kVector);
  EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(held.load(), block);
  {
    minihost::GuardedBuffer prepared(kWidth, kHeight, minihost::GuardedBuffer::FilledWhenNew{kMarker});
    EXPECT_EQ(held.load(), 0u) << "the prepared block was taken";
    const std::vector<uint8_t> bytes = prepared.Snapshot();
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kMarker; }));
    EXPECT_TRUE(prepared.GuardsIntact());
  }
  EXPECT_EQ(asked.load(), 3) << "two prepared, then the used block kept";
  minihost::FreeRecycledBlocks();
  EXPECT_EQ(held.load(), 0u);
  minihost::SetRecycledBytesAccount({}, {});
}

}  // namespace
}  // namespace shelltest
