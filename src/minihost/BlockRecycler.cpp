// The kept blocks: a list under one mutex, searched for a block of the size asked for.
#include "BlockRecycler.h"

#include <algorithm>
#include <functional>
#include <list>
#include <mutex>
#include <new>

namespace minihost {
namespace {

// Blocks below 1 MiB are the allocator's to reuse; it does so well for small sizes.
constexpr size_t kSmallestKept = size_t{1} << 20;
// The most bytes kept in unused blocks where no budget pays for them.
constexpr uint64_t kKeptLimit = uint64_t{1} << 30;

struct Kept {
  uint8_t* data;
  size_t capacity;
};

class Recycler {
 public:
  ~Recycler() {
    for (const Kept& block : kept_) delete[] block.data;
  }

  // A kept block of exactly `size` bytes, or null.
  uint8_t* Take(size_t size, size_t* capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto block = std::find_if(kept_.begin(), kept_.end(), [size](const Kept& kept) { return kept.capacity == size; });
    if (block == kept_.end()) return nullptr;
    uint8_t* data = block->data;
    *capacity = block->capacity;
    keptBytes_ -= block->capacity;
    if (release_) release_(block->capacity);
    kept_.erase(block);
    return data;
  }

  void Give(uint8_t* data, size_t capacity) {
    std::list<Kept> leaving;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (keep_ && !keep_(capacity)) {
        leaving.push_back({data, capacity});
      } else {
        kept_.push_back({data, capacity});
        keptBytes_ += capacity;
        if (!keep_) TrimLocked(kKeptLimit, &leaving);
      }
    }
    for (const Kept& block : leaving) delete[] block.data;
  }

  void SetAccount(std::function<bool(uint64_t)> keep, std::function<void(uint64_t)> release) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep_ = std::move(keep);
    release_ = std::move(release);
  }

  void LockForFork() { mutex_.lock(); }
  void UnlockAfterFork() { mutex_.unlock(); }

  void FreeAll() {
    std::list<Kept> leaving;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      TrimLocked(0, &leaving);
    }
    for (const Kept& block : leaving) delete[] block.data;
  }

 private:
  // The oldest blocks move to `leaving` until the rest fit within `limit`; freed outside the lock.
  void TrimLocked(uint64_t limit, std::list<Kept>* leaving) {
    while (keptBytes_ > limit && !kept_.empty()) {
      keptBytes_ -= kept_.front().capacity;
      if (release_) release_(kept_.front().capacity);
      leaving->splice(leaving->end(), kept_, kept_.begin());
    }
  }

  std::mutex mutex_;
  std::list<Kept> kept_;  // oldest first
  uint64_t keptBytes_ = 0;
  std::function<bool(uint64_t)> keep_;
  std::function<void(uint64_t)> release_;
};

Recycler& TheRecycler() {
  static Recycler recycler;
  return recycler;
}

}  // namespace

RecycledBlock::RecycledBlock(size_t size) : size_(size) {
  if (size >= kSmallestKept) data_ = TheRecycler().Take(size, &capacity_);
  recycled_ = data_ != nullptr;
  if (data_ == nullptr) {
    data_ = new uint8_t[std::max<size_t>(size, 1)];
    capacity_ = size;
  }
}

RecycledBlock::~RecycledBlock() { Release(); }

RecycledBlock::RecycledBlock(RecycledBlock&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_), recycled_(other.recycled_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
  other.recycled_ = false;
}

RecycledBlock& RecycledBlock::operator=(RecycledBlock&& other) noexcept {
  if (this != &other) {
    Release();
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(recycled_, other.recycled_);
  }
  return *this;
}

void RecycledBlock::Release() {
  if (data_ == nullptr) return;
  if (capacity_ >= kSmallestKept) {
    try {
      TheRecycler().Give(data_, capacity_);
    } catch (...) {
      delete[] data_;  // no memory for the list's node: the block is simply freed
    }
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  recycled_ = false;
}

void SetRecycledBytesAccount(std::function<bool(uint64_t)> keep, std::function<void(uint64_t)> release) {
  TheRecycler().SetAccount(std::move(keep), std::move(release));
}

void FreeRecycledBlocks() {
  TheRecycler().FreeAll();
}

void LockRecyclerForFork() { TheRecycler().LockForFork(); }

void UnlockRecyclerAfterFork() { TheRecycler().UnlockAfterFork(); }

}  // namespace minihost
