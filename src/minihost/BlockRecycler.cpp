// The kept blocks and byte vectors: two lists under one mutex, searched for the size asked for.
#include "BlockRecycler.h"

#include "WorkerPool.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <functional>
#include <list>
#include <mutex>
#include <new>
#include <utility>

namespace minihost {
namespace {

// Blocks below 1 MiB are the allocator's to reuse; it does so well for small sizes.
constexpr size_t kSmallestKept = size_t{1} << 20;
// The most bytes kept in unused blocks where no budget pays for them.
constexpr uint64_t kKeptLimit = uint64_t{1} << 30;
// The most byte vectors kept for each thread of the pool.
constexpr unsigned kVectorsKeptAThread = 3;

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

  // A kept vector of exactly `capacity` bytes' room, or an empty one.
  std::vector<uint8_t> TakeBytes(size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto kept = std::find_if(keptVectors_.begin(), keptVectors_.end(),
                             [capacity](const std::vector<uint8_t>& bytes) { return bytes.capacity() == capacity; });
    if (kept == keptVectors_.end()) return {};
    std::vector<uint8_t> bytes = std::move(*kept);
    keptVectors_.erase(kept);
    if (release_) release_(capacity);
    return bytes;
  }

  // Kept only where a budget pays for it: elsewhere nothing would bound what frames of ever new
  // sizes leave behind. At most `most` are kept, the oldest leaving first: a batch of many sizes
  // keeps the frames in flight, not every size it has seen. Freed (on return) when not kept.
  void GiveBytes(std::vector<uint8_t>&& bytes, size_t most) {
    std::vector<uint8_t> given = std::move(bytes);
    std::list<std::vector<uint8_t>> leaving;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!keep_ || !keep_(given.capacity())) return;
    keptVectors_.push_back(std::move(given));
    while (keptVectors_.size() > most) {
      if (release_) release_(keptVectors_.front().capacity());
      leaving.splice(leaving.end(), keptVectors_, keptVectors_.begin());
    }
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
    std::list<std::vector<uint8_t>> leavingVectors;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      TrimLocked(0, &leaving);
      for (const std::vector<uint8_t>& bytes : keptVectors_) {
        if (release_) release_(bytes.capacity());
      }
      leavingVectors.swap(keptVectors_);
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
  std::list<std::vector<uint8_t>> keptVectors_;  // only while an account pays for them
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
    if (size >= kSmallestKept) AdviseHugePages(data_, size);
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

std::vector<uint8_t> TakeKeptBytes(size_t size) {
  if (size < kSmallestKept) return {};
  std::vector<uint8_t> bytes = TheRecycler().TakeBytes(size);
  bytes.resize(bytes.capacity());  // nothing moves; only bytes past its old size are written
  return bytes;
}

std::vector<uint8_t> TakeBytes(size_t size) {
  std::vector<uint8_t> bytes = TakeKeptBytes(size);
  if (bytes.empty()) {
    ReserveBytes(&bytes, size);
    bytes.resize(size);
  }
  return bytes;
}

void ReserveBytes(std::vector<uint8_t>* bytes, size_t size) {
  bytes->reserve(size);
  if (size >= kSmallestKept) AdviseHugePages(bytes->data(), size);
}

void KeepBytes(std::vector<uint8_t>&& bytes) {
  if (bytes.capacity() >= kSmallestKept) {
    // A frame in flight on each thread holds a layer, an output and a canvas at the most.
    const size_t most = size_t{kVectorsKeptAThread} * WorkerPool::Shared().threads();
    TheRecycler().GiveBytes(std::move(bytes), most);
  }
  std::vector<uint8_t>().swap(bytes);
}

void AdviseHugePages(void* data, size_t size) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  // A refusal (a kernel without them, a range the allocator did not map) leaves the pages small.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void LockRecyclerForFork() { TheRecycler().LockForFork(); }

void UnlockRecyclerAfterFork() { TheRecycler().UnlockAfterFork(); }

}  // namespace minihost
