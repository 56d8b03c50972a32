// The fixed table of temporary files in flight and the handlers that empty it on an interrupt.
#include "InterruptCleanup.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace outerglow {
namespace {

// Every job has at most one temporary file at a time and --jobs stops at 1024.
constexpr size_t kSlots = 1024;
// Paths the system accepts fit, with their terminating zero (PATH_MAX on Linux).
constexpr size_t kPathCapacity = 4096;

// A slot's life: a worker takes a free slot (filling), writes the path and announces it (creating),
// creates the file and arms the slot (armed), or gives it back (free). The handler first raises
// gInterrupted, then waits out every slot that is creating and claims every armed one before it
// reads the path, so no worker rewrites a path the handler is reading. The worker looks at
// gInterrupted after announcing: with both sides sequentially consistent, either the handler sees
// the announcement and waits, or the worker sees the interrupt and creates nothing.
enum SlotState : int { kFree, kFilling, kCreating, kArmed, kClaimedByHandler };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathCapacity];
};

Slot gSlots[kSlots];
std::atomic<bool> gInterrupted{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may touch only lock-free atomics");

// How long the handler waits for one creation to end, in loads of its state: an open(2) takes
// microseconds; this bounds the wait (a hung network folder) to a few seconds at worst.
constexpr int64_t kMostWaitLoads = int64_t{1} << 32;

void RemoveEveryArmedFile() {
  gInterrupted.store(true);
  for (Slot& slot : gSlots) {
    for (int64_t wait = 0; wait < kMostWaitLoads && slot.state.load() == kCreating; ++wait) {
    }
    int expected = kArmed;
    if (!slot.state.compare_exchange_strong(expected, kClaimedByHandler)) continue;
#if defined(_WIN32)
    wchar_t wide[kPathCapacity];
    if (MultiByteToWideChar(CP_UTF8, 0, slot.path, -1, wide, static_cast<int>(kPathCapacity)) > 0) DeleteFileW(wide);
#else
    unlink(slot.path);
#endif
  }
}

#if defined(_WIN32)

// Runs on a thread of its own; FALSE passes the event on to the default handler, which ends the process.
BOOL WINAPI OnConsoleControl(DWORD) {
  RemoveEveryArmedFile();
  return FALSE;
}

void InstallHandlers() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

}  // namespace

InterruptsHeld::InterruptsHeld() : previous_{} {}
InterruptsHeld::~InterruptsHeld() = default;

namespace {

#else

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signalNumber) {
  RemoveEveryArmedFile();
  // Both are async-signal-safe: the default action, then the signal again, ends the process with
  // the status a caller expects from this signal.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void InstallHandlers() {
  for (const int signalNumber : kInterrupts) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Hold the other interrupts while one is handled, so two handlers never race over the table.
    for (const int other : kInterrupts) sigaddset(&action.sa_mask, other);
    sigaction(signalNumber, &action, nullptr);
  }
}

static_assert(sizeof(sigset_t) <= 256 && alignof(sigset_t) <= alignof(std::max_align_t),
              "InterruptsHeld keeps the previous mask in its 256 aligned bytes");

}  // namespace

InterruptsHeld::InterruptsHeld() : previous_{} {
  sigset_t held;
  sigemptyset(&held);
  for (const int signalNumber : kInterrupts) sigaddset(&held, signalNumber);
  pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(previous_));
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous_), nullptr); }

namespace {

#endif

}  // namespace

void InstallInterruptCleanup() {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
}

InFlightFile::InFlightFile(const std::string& path) {
  if (path.size() >= kPathCapacity) return;
  for (size_t i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].state.store(kCreating);
    slot_ = i;
    return;
  }
}

bool InFlightFile::interrupted() const { return gInterrupted.load(); }

void InFlightFile::Created() {
  if (slot_ != kNoSlot) gSlots[slot_].state.store(kArmed);
}

InFlightFile::~InFlightFile() {
  if (slot_ == kNoSlot) return;
  // A slot the handler claimed stays claimed: the process is ending and the path is its to read.
  int expected = gSlots[slot_].state.load();
  while ((expected == kCreating || expected == kArmed) && !gSlots[slot_].state.compare_exchange_weak(expected, kFree)) {
  }
}

}  // namespace outerglow
