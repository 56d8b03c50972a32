// The kept blocks and byte vectors: two lists under one mutex, searched for the size asked for;
// beside them the sizes waiting to be prepared and the thread that prepares them.
#include "BlockRecycler.h"

#include "WorkerPool.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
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
  bool prepared;  // made ahead and never used: its bytes are no earlier buffer's
};

// A size asked for ahead: a RecycledBlock's, or a vector's for TakeBytes.
struct Preparation {
  size_t size;
  bool bytes;
  bool operator==(const Preparation& other) const { return size == other.size && bytes == other.bytes; }
};

// Maps the pages of [data, data + size) for writing in one call where the kernel can (never
// changing what a page holds); false where it cannot.
bool PopulatePages(uint8_t* data, size_t size) {
#if defined(MADV_POPULATE_WRITE)
  constexpr uintptr_t kPage = 4096;  // the smallest page of the systems built for
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(kPage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(data) + size;
  return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
  (void)data;
  (void)size;
  return false;
#endif
}

// Calls touch(first, count) over [data, data + size) in pieces that begin at 4 MiB boundaries
// (so that no huge page is shared by two), on the pool's idle threads and the calling one.
void ForEachPieceOnPool(uint8_t* data, size_t size, const std::function<void(uint8_t*, size_t)>& touch) {
  constexpr uintptr_t kPiece = uintptr_t{4} << 20;
  const uintptr_t first = reinterpret_cast<uintptr_t>(data);
  const uintptr_t end = first + size;
  const uintptr_t base = first & ~(kPiece - 1);
  const size_t pieces = static_cast<size_t>((end - base + kPiece - 1) / kPiece);
  WorkerPool::Shared().ForEach(pieces, [&](size_t piece) {
    const uintptr_t from = std::max(first, base + piece * kPiece);
    const uintptr_t to = std::min(end, base + (piece + 1) * kPiece);
    touch(data + (from - first), static_cast<size_t>(to - from));
  });
}

// A block's pages mapped for writing, so that no later write faults: where the kernel cannot
// populate them, by writing a byte of each page (the block's bytes are undefined).
void TouchPages(uint8_t* data, size_t size) {
  ForEachPieceOnPool(data, size, [](uint8_t* piece, size_t count) {
    if (PopulatePages(piece, count)) return;
    constexpr size_t kPage = 4096;
    volatile uint8_t* const bytes = piece;
    for (size_t at = 0; at < count; at += kPage) bytes[at] = 0;
    bytes[count - 1] = 0;
  });
}

class Recycler {
 public:
  ~Recycler() {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.clear();
    changed_.wait(lock, [this] { return !preparing_; });
    for (const Kept& block : kept_) delete[] block.data;
  }

  // A kept block of exactly `size` bytes, or null; `*prepared` says whether it was made ahead.
  uint8_t* Take(size_t size, size_t* capacity, bool* prepared) {
    std::unique_lock<std::mutex> lock(mutex_);
    AwaitPreparationLocked({size, false}, lock);
    auto block = std::find_if(kept_.begin(), kept_.end(), [size](const Kept& kept) { return kept.capacity == size; });
    if (block == kept_.end()) return nullptr;
    uint8_t* data = block->data;
    *capacity = block->capacity;
    *prepared = block->prepared;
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
        leaving.push_back({data, capacity, false});
      } else {
        kept_.push_back({data, capacity, false});
        keptBytes_ += capacity;
        if (!keep_) TrimLocked(kKeptLimit, &leaving);
      }
    }
    for (const Kept& block : leaving) delete[] block.data;
  }

  // A kept vector of exactly `capacity` bytes' room, or an empty one.
  std::vector<uint8_t> TakeBytes(size_t capacity) {
    std::unique_lock<std::mutex> lock(mutex_);
    AwaitPreparationLocked({capacity, true}, lock);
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

  // Queues the sizes not kept or queued already and starts the preparing thread if none runs.
  void Prepare(const std::vector<Preparation>& asked) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Preparation& preparation : asked) {
      // Made only where a budget pays for them, as vectors are kept (GiveBytes).
      if (!keep_ || preparation.size < kSmallestKept || HoldsLocked(preparation)) continue;
      waiting_.push_back(preparation);
    }
    if (preparing_ || waiting_.empty()) return;
    try {
      std::thread([this] { PrepareWaiting(); }).detach();
      preparing_ = true;
    } catch (const std::system_error&) {
      waiting_.clear();  // no thread to spare: the buffers take new memory as they always did
    }
  }

  void LockForFork() { mutex_.lock(); }
  void UnlockAfterFork() { mutex_.unlock(); }
  // With the lock held across fork(), in the child, where the preparing thread does not exist.
  void ForgetPreparationsAfterFork() {
    waiting_.clear();
    underWay_.reset();
    preparing_ = false;
  }

  void FreeAll() {
    std::list<Kept> leaving;
    std::list<std::vector<uint8_t>> leavingVectors;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // What was waiting is never made; what is under way is kept when done, and freed here.
      waiting_.clear();
      changed_.wait(lock, [this] { return !preparing_; });
      TrimLocked(0, &leaving);
      for (const std::vector<uint8_t>& bytes : keptVectors_) {
        if (release_) release_(bytes.capacity());
      }
      leavingVectors.swap(keptVectors_);
    }
    for (const Kept& block : leaving) delete[] block.data;
  }

 private:
  // Whether a block or vector of this kind and size is kept, waiting or under way.
  bool HoldsLocked(const Preparation& preparation) const {
    if (underWay_ == preparation || std::find(waiting_.begin(), waiting_.end(), preparation) != waiting_.end()) {
      return true;
    }
    if (preparation.bytes) {
      return std::any_of(keptVectors_.begin(), keptVectors_.end(), [&](const std::vector<uint8_t>& bytes) {
        return bytes.capacity() == preparation.size;
      });
    }
    return std::any_of(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.capacity == preparation.size; });
  }

  // For a buffer asking now: a waiting preparation of its size is dropped (the buffer's own
  // thread takes new memory sooner than it would wait its turn), one under way waited for.
  void AwaitPreparationLocked(const Preparation& asked, std::unique_lock<std::mutex>& lock) {
    const auto waiting = std::find(waiting_.begin(), waiting_.end(), asked);
    if (waiting != waiting_.end()) waiting_.erase(waiting);
    changed_.wait(lock, [&] { return !(underWay_ == asked); });
  }

  // The preparing thread: each waiting size paid for, made and its pages touched without the
  // lock, then kept, until none waits.
  void PrepareWaiting() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!waiting_.empty()) {
      const Preparation next = waiting_.front();
      waiting_.pop_front();
      if (!keep_ || !keep_(next.size)) continue;  // paid for before a page is touched
      underWay_ = next;
      lock.unlock();
      uint8_t* block = nullptr;
      std::vector<uint8_t> bytes;
      try {
        if (next.bytes) {
          ReserveBytes(&bytes, next.size);
          // The room past a vector's size is not its own to write: the kernel maps it, and the
          // zeros map whatever it could not.
          ForEachPieceOnPool(bytes.data(), next.size,
                             [](uint8_t* piece, size_t count) { static_cast<void>(PopulatePages(piece, count)); });
          bytes.resize(next.size);
        } else {
          block = new uint8_t[next.size];
          AdviseHugePages(block, next.size);
          TouchPages(block, next.size);
        }
      } catch (const std::bad_alloc&) {
        // Nothing made: the payment goes back below, and the buffer takes new memory itself.
      }
      lock.lock();
      KeepPreparedLocked(next, block, std::move(bytes));
      underWay_.reset();
      changed_.notify_all();
    }
    preparing_ = false;
    // Notified with the lock held: a waiter that then ends the recycler finds this thread done
    // with it.
    changed_.notify_all();
  }

  // What PrepareWaiting made, kept; its payment given back when nothing was made.
  void KeepPreparedLocked(const Preparation& made, uint8_t* block, std::vector<uint8_t>&& bytes) {
    if (made.bytes ? bytes.capacity() != made.size : block == nullptr) {
      if (release_) release_(made.size);
    } else if (made.bytes) {
      keptVectors_.push_back(std::move(bytes));
    } else {
      kept_.push_back({block, made.size, true});
      keptBytes_ += made.size;
    }
  }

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
  std::deque<Preparation> waiting_;  // to be prepared, in the order asked
  std::optional<Preparation> underWay_;  // being made and touched, outside the lock
  bool preparing_ = false;  // the preparing thread runs
  std::condition_variable changed_;  // a preparation done, or the preparing thread done
};

Recycler& TheRecycler() {
  static Recycler recycler;
  return recycler;
}

}  // namespace

RecycledBlock::RecycledBlock(size_t size) : size_(size) {
  bool prepared = false;
  if (size >= kSmallestKept) data_ = TheRecycler().Take(size, &capacity_, &prepared);
  recycled_ = data_ != nullptr && !prepared;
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

void PrepareBlocks(const std::vector<size_t>& blockSizes, const std::vector<size_t>& byteSizes) {
  std::vector<Preparation> asked;
  for (size_t size : blockSizes) asked.push_back({size, false});
  for (size_t size : byteSizes) asked.push_back({size, true});
  TheRecycler().Prepare(asked);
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

void ForgetPreparationsAfterFork() { TheRecycler().ForgetPreparationsAfterFork(); }

}  // namespace minihost
