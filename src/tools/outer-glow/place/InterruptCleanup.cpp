// The fixed table of temporary files in flight, shared by both systems' signal handling.
#include "place/InterruptCleanup.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "place/InterruptTable.h"

namespace outerglow {
namespace {

using interrupt_table::kPathCapacity;
using interrupt_table::kSlots;

// A slot's life: a worker takes a free slot (filling), writes the place and announces it (creating),
// creates the file and arms the slot (armed), or gives it back (free); before renaming an armed file
// it takes it back to creating (placing) and frees it after. The handler first raises gInterrupted,
// then waits out every slot that is creating and claims every armed one before it reads the place,
// so no worker rewrites a place the handler is reading. The worker looks at gInterrupted after
// announcing: with both sides sequentially consistent, either the handler sees the announcement and
// waits, or the worker sees the interrupt and creates (or renames) nothing.
enum SlotState : int { kFree, kFilling, kCreating, kArmed, kClaimedByHandler };

struct Slot {
  std::atomic<int> state{kFree};
  int folder = InFlightFile::kWorkingFolder;
  char name[kPathCapacity];
};

Slot gSlots[kSlots];
std::atomic<bool> gInterrupted{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may touch only lock-free atomics");

// How long the handler waits for one creation to end, in loads of its state: an open(2) takes
// microseconds; this bounds the wait (a hung network folder) to a few seconds at worst.
constexpr int64_t kMostWaitLoads = int64_t{1} << 32;

}  // namespace

namespace interrupt_table {

void RemoveEveryArmedFile() {
  gInterrupted.store(true);
  for (Slot& slot : gSlots) {
    for (int64_t wait = 0; wait < kMostWaitLoads && slot.state.load() == kCreating; ++wait) {
    }
    int expected = kArmed;
    if (!slot.state.compare_exchange_strong(expected, kClaimedByHandler)) continue;
    RemoveTemporaryFile(slot.folder, slot.name);
  }
}

}  // namespace interrupt_table

void InstallInterruptCleanup() {
  static std::once_flag installed;
  std::call_once(installed, interrupt_table::InstallHandlers);
}

bool InterruptHasBegun() { return gInterrupted.load(); }

InFlightFile::InFlightFile(int folder, const std::string& name) {
  if (name.size() >= static_cast<size_t>(kPathCapacity)) return;
  for (size_t i = 0; i < static_cast<size_t>(kSlots); ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    gSlots[i].folder = folder;
    std::memcpy(gSlots[i].name, name.c_str(), name.size() + 1);
    gSlots[i].state.store(kCreating);
    slot_ = i;
    return;
  }
}

bool InFlightFile::interrupted() const { return gInterrupted.load(); }

void InFlightFile::Created() {
  if (slot_ != kNoSlot) gSlots[slot_].state.store(kArmed);
}

bool InFlightFile::BeginPlacing() {
  if (slot_ == kNoSlot) return !gInterrupted.load();
  int expected = kArmed;
  if (!gSlots[slot_].state.compare_exchange_strong(expected, kCreating)) return false;  // claimed
  if (!gInterrupted.load()) return true;
  gSlots[slot_].state.store(kArmed);  // the handler, waiting for this slot, now claims it
  return false;
}

InFlightFile::~InFlightFile() {
  if (slot_ == kNoSlot) return;
  int expected = gSlots[slot_].state.load();
  // Once the interrupt has begun an armed file is the handler's to remove, and it may not have
  // reached this slot yet (BeginPlacing armed it again for it): freeing the slot would hide the file.
  if (expected == kArmed && gInterrupted.load()) interrupt_table::WaitForTheEnd();
  while ((expected == kCreating || expected == kArmed) && !gSlots[slot_].state.compare_exchange_weak(expected, kFree)) {
  }
  if (expected == kClaimedByHandler) interrupt_table::WaitForTheEnd();
}

}  // namespace outerglow
