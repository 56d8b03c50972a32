// The memory that the renders of one run may hold at once, shared by the jobs of a batch: an image
// reserves its need before it is decoded and gives it back when it is written; an image that must
// wait does so while others hold the budget, and one larger than the whole budget fails alone.
// RenderMemory.h states the whole model; here are the budget, its default and the allocator's
// settings that make freed memory leave the process.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace outerglow {

class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t bytes) : total_(bytes), free_(bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  uint64_t total() const { return total_; }

  // Takes `bytes`, waiting until the others have given back enough; false at once if the whole
  // budget is smaller. Before it waits it calls the reclaim function, if one is set.
  bool Reserve(uint64_t bytes);
  // Takes `bytes` if they are free now and no one waits for the budget; never waits.
  bool TryReserve(uint64_t bytes);
  // Takes `bytes` if they are free now, even while reservations wait: only for memory that its
  // holder gives back before the reservation it works for ends (an image's helper threads), so
  // that a waiting reservation is held back no longer than that image.
  bool TryReserveWithin(uint64_t bytes);
  void Release(uint64_t bytes);

  // Frees memory kept for reuse and gives its share of the budget back; called without the
  // budget's lock, so it may release. Set before the renders begin.
  void SetReclaim(std::function<void()> reclaim) { reclaim_ = std::move(reclaim); }

 private:
  const uint64_t total_;
  uint64_t free_;
  std::mutex mutex_;
  std::condition_variable released_;
  uint32_t waiting_ = 0;  // reservations waiting for enough to be given back
  std::function<void()> reclaim_;
};

// A reservation held for as long as this lives.
class MemoryReservation {
 public:
  MemoryReservation() = default;
  ~MemoryReservation() { Reset(); }
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

  bool Take(MemoryBudget& budget, uint64_t bytes);
  // As Take, but only if the bytes are free now, by TryReserveWithin.
  bool TryTakeWithin(MemoryBudget& budget, uint64_t bytes);
  void Reset();

 private:
  // Takes `bytes` by `reserve`, the waiting or the non-waiting way.
  bool Hold(MemoryBudget& budget, uint64_t bytes, bool (MemoryBudget::*reserve)(uint64_t));

  MemoryBudget* budget_ = nullptr;
  uint64_t bytes_ = 0;
};

// The default budget: the least of the memory the system reports available, the control group's
// limit less its usage (v2's or v1's, each enclosing group's too: minihost::CgroupMemoryRoom), and the address-space and data limits
// (RLIMIT_AS, RLIMIT_DATA) less what the process uses of them now; UINT64_MAX if none is known.
uint64_t DefaultMemoryBudget();

// Set once, before the renders: freed blocks of 64 KiB and more go back to the system at once
// (each is its own mapping, and the allocator's threshold no longer rises), free memory at the
// top of the heap goes back past 1 MiB, and the threads share one heap instead of reserving
// address space for one each.
void ReturnFreedMemoryPromptly();

// A size as people write it: "1.5 GiB", "700 MiB", "12 KiB", "80 bytes".
std::string ByteCountText(uint64_t bytes);

}  // namespace outerglow
