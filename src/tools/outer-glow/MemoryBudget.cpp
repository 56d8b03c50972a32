// The shared memory budget and its reservations.
#include "MemoryBudget.h"

#include <cstdio>

namespace outerglow {

bool MemoryBudget::Reserve(uint64_t bytes) {
  // A request above the whole budget could never be met by any release, so it fails at once
  // instead of waiting forever.
  if (bytes > total_) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (free_ < bytes) {
    // Counted as waiting from here on, so that no memory is kept for reuse meanwhile (TryReserve
    // refuses); what is kept already goes before the wait.
    ++waiting_;
    if (reclaim_) {
      // The lock is dropped because a reclaim gives reservations back through Release, which takes
      // this same non-recursive mutex and would deadlock.
      lock.unlock();
      reclaim_();
      lock.lock();
    }
    released_.wait(lock, [&] { return free_ >= bytes; });
    --waiting_;
  }
  free_ -= bytes;
  return true;
}

bool MemoryBudget::TryReserve(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Refuses while anyone waits, even if the bytes would fit, so that optional holders cannot keep
  // taking what a waiter in Reserve needs.
  if (waiting_ > 0 || free_ < bytes) return false;
  free_ -= bytes;
  return true;
}

void MemoryBudget::Release(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_ += bytes;
  }
  // Waiters need different amounts, so all are woken and each checks its own need; waking one
  // could pick a thread that still cannot go on.
  released_.notify_all();
}

bool MemoryReservation::Take(MemoryBudget& budget, uint64_t bytes) { return Hold(budget, bytes, &MemoryBudget::Reserve); }

bool MemoryReservation::TryTake(MemoryBudget& budget, uint64_t bytes) {
  return Hold(budget, bytes, &MemoryBudget::TryReserve);
}

bool MemoryReservation::Hold(MemoryBudget& budget, uint64_t bytes, bool (MemoryBudget::*reserve)(uint64_t)) {
  // The old reservation goes back first, so a blocking Take does not wait on bytes it holds
  // itself. After a failure nothing is held.
  Reset();
  if (!(budget.*reserve)(bytes)) return false;
  budget_ = &budget;
  bytes_ = bytes;
  return true;
}

void MemoryReservation::Reset() {
  if (budget_ != nullptr) budget_->Release(bytes_);
  budget_ = nullptr;
  bytes_ = 0;
}

std::string ByteCountText(uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace outerglow
