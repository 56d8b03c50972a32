// The shared memory budget and its reservations.
#include "budget/MemoryBudget.h"

#include <algorithm>
#include <cstdio>
#include <string>

#if defined(__linux__)
#include <malloc.h>
#include <sys/resource.h>
#endif

#include "platform/Platform.h"
#include "UsableResources.h"

namespace outerglow {

bool MemoryBudget::Reserve(uint64_t bytes) {
  if (bytes > total_) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (free_ < bytes) {
    // Counted as waiting from here on, so that no memory is kept for reuse meanwhile (TryReserve
    // refuses); what is kept already goes before the wait.
    ++waiting_;
    if (reclaim_) {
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
  if (waiting_ > 0 || free_ < bytes) return false;
  free_ -= bytes;
  return true;
}

bool MemoryBudget::TryReserveWithin(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_ < bytes) return false;
  free_ -= bytes;
  return true;
}

void MemoryBudget::Release(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_ += bytes;
  }
  released_.notify_all();
}

bool MemoryReservation::Take(MemoryBudget& budget, uint64_t bytes) { return Hold(budget, bytes, &MemoryBudget::Reserve); }

bool MemoryReservation::TryTakeWithin(MemoryBudget& budget, uint64_t bytes) {
  return Hold(budget, bytes, &MemoryBudget::TryReserveWithin);
}

bool MemoryReservation::Hold(MemoryBudget& budget, uint64_t bytes, bool (MemoryBudget::*reserve)(uint64_t)) {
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

#if defined(__linux__)
namespace {

// A number from the first line of `path` that starts with `key` ("" for the first line), scaled
// by `unit`; false if the file, the line or the number is missing.
bool ReadNumber(const std::string& path, const char* key, uint64_t unit, uint64_t* value) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  char line[512];
  bool found = false;
  const size_t keyLength = std::char_traits<char>::length(key);
  while (!found && std::fgets(line, sizeof line, file) != nullptr) {
    if (std::char_traits<char>::compare(line, key, keyLength) != 0) continue;
    unsigned long long number = 0;
    found = std::sscanf(line + keyLength, " %llu", &number) == 1;
    *value = static_cast<uint64_t>(number) * unit;
    break;
  }
  std::fclose(file);
  return found;
}

// A resource limit less what the process uses of it now (`key` in /proc/self/status).
uint64_t LimitRoom(int resource, const char* key) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  uint64_t used = 0;
  if (!ReadNumber("/proc/self/status", key, 1024, &used)) return UINT64_MAX;
  const uint64_t most = static_cast<uint64_t>(limit.rlim_cur);
  return most > used ? most - used : 0;
}

}  // namespace

uint64_t DefaultMemoryBudget() {
  const uint64_t available = AvailableMemoryBytes();
  return std::min({available != 0 ? available : UINT64_MAX, minihost::CgroupMemoryRoom(), LimitRoom(RLIMIT_AS, "VmSize:"),
                   LimitRoom(RLIMIT_DATA, "VmData:")});
}

void ReturnFreedMemoryPromptly() {
  // glibc keeps freed blocks below its threshold in its heaps, and raises the threshold up to
  // 32 MiB whenever a mapped block is freed: fixed at 64 KiB, each larger block is mapped on its
  // own and unmapped when freed.
  constexpr int kMappedFrom = 64 << 10;
  constexpr int kTrimPast = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  mallopt(M_TRIM_THRESHOLD, kTrimPast);
  // Each further heap reserves 64 MiB of address space; the threads' small blocks share one.
  mallopt(M_ARENA_MAX, 1);
}
#else
uint64_t DefaultMemoryBudget() {
  const uint64_t available = AvailableMemoryBytes();
  return available != 0 ? available : UINT64_MAX;
}

// The Windows heap returns large blocks to the system by itself.
void ReturnFreedMemoryPromptly() {}
#endif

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
