// Large blocks of memory kept for the next buffer instead of given back: a batch renders image
// after image of one size, and a block used again costs no fresh pages (the kernel's page faults
// and zeroing were an eighth of a render's time). Blocks below 1 MiB come and go as usual. A kept
// block is handed out only for a request of its very size, so a reused block holds no byte more
// than a new one would. Where memory is budgeted (SetRecycledBytesAccount) every kept block is
// paid for from the budget; elsewhere the kept blocks stay within 1 GiB, the oldest leaving first.
// Where memory is budgeted, the byte vectors of a run's frames are kept alike (KeepBytes), so that
// frame after frame of one size reads and writes memory already mapped. Every large block and
// vector is advised for transparent huge pages where the system lets a process ask for them.
// A caller that knows the sizes a render will ask for can have them made ahead on a thread of
// their own (PrepareBlocks), while its own thread still decodes, so that the render finds its
// pages mapped rather than faulting and zeroing them one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace minihost {

class RecycledBlock {
 public:
  RecycledBlock() = default;
  // At least `size` bytes, their content undefined: a kept block that fits, else a new one.
  // Throws std::bad_alloc when there is no memory.
  explicit RecycledBlock(size_t size);
  ~RecycledBlock();  // a large block goes back to be kept
  RecycledBlock(RecycledBlock&& other) noexcept;
  RecycledBlock& operator=(RecycledBlock&& other) noexcept;
  RecycledBlock(const RecycledBlock&) = delete;
  RecycledBlock& operator=(const RecycledBlock&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // Whether the block was a kept one, holding what its last owner wrote (else it is new: a
  // prepared block is new too, its pages mapped, its bytes undefined).
  bool recycled() const { return recycled_; }

 private:
  void Release();
  uint8_t* data_ = nullptr;
  size_t size_ = 0;      // what was asked for
  size_t capacity_ = 0;  // what the block holds
  bool recycled_ = false;
};

// How kept blocks are paid for, where memory is budgeted: `keep(bytes)` asks for a block's room
// without waiting (false: the block is freed instead of kept) and `release(bytes)` gives it back
// when the block leaves the kept ones. Called with the recycler's lock held, so they must not
// call back into it. Empty functions (the default) keep without asking.
void SetRecycledBytesAccount(std::function<bool(uint64_t)> keep, std::function<void(uint64_t)> release);
// Frees every kept block now; a preparation not yet begun is dropped, one under way is waited for.
void FreeRecycledBlocks();

// Memory asked for ahead of the buffers that will take it: `blockSizes` for RecycledBlocks of
// those very sizes and `byteSizes` for TakeBytes of those very sizes, made in that order on a
// thread of their own (this returns at once), only where memory is budgeted. Each is paid for as
// a kept block is before any of its pages is touched (one the account refuses is not made), then
// advised for huge pages, its pages written (MADV_POPULATE_WRITE where the kernel has it, else a
// byte a page; a vector's zeros) and kept. Sizes below 1 MiB, or kept or asked for already, are
// passed over. A buffer asking for a size still waiting takes new memory itself, dropping the
// preparation; one asking for the size under way waits for it.
void PrepareBlocks(const std::vector<size_t>& blockSizes, const std::vector<size_t>& byteSizes);

// `size` bytes in a vector that KeepBytes kept with that very capacity, holding what it held;
// empty when none is kept.
std::vector<uint8_t> TakeKeptBytes(size_t size);
// As TakeKeptBytes, or else a new vector of `size` zeros whose large pages are advised.
std::vector<uint8_t> TakeBytes(size_t size);
// Room for `size` bytes in an empty vector, its large pages advised before anything touches them.
void ReserveBytes(std::vector<uint8_t>* bytes, size_t size);
// Keeps the vector's memory for a TakeBytes of its capacity, paid for as a block is, where memory
// is budgeted; elsewhere, or below 1 MiB, or when the budget has no room, frees it. Leaves it empty.
void KeepBytes(std::vector<uint8_t>&& bytes);

// On Linux, asks the kernel for transparent huge pages over the whole 2 MiB pages that [data,
// data + size) spans, before they are first touched: one fault and one zeroing for each 2 MiB in
// place of 512 (a page is then only ever mapped inside the block, so its resident size does not
// grow). Where the system does not allow it, or elsewhere, nothing happens.
void AdviseHugePages(void* data, size_t size);

// For the fork handlers (ForkSafety.h): the recycler's lock held across fork(), then released
// (in the parent, and in the child by the thread that forked).
void LockRecyclerForFork();
void UnlockRecyclerAfterFork();
// In the child, which has no preparing thread: what it was preparing is forgotten.
void ForgetPreparationsAfterFork();

}  // namespace minihost
