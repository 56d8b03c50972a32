// One pool of threads for the whole process, as a host keeps one: the tool's batch hands it
// one image per item, and inside an image the host's services, the compositing and the PNG
// encoder hand it rows. A thread that waits for its own items takes items itself, so work
// nested inside an item never needs a thread of its own and the process never runs more than
// threads() at once: with a batch keeping every thread busy, an image's rows stay on its own
// thread; once the batch runs dry, the idle threads help the images still running.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace minihost {

// The most threads a front end lets its user ask for: more is a typing error, not a machine.
inline constexpr unsigned kMostThreads = 1024;

class WorkerPool {
 public:
  // The process's pool, sized to the CPUs the process may use (UsableCpus) until SetThreads says
  // otherwise.
  static WorkerPool& Shared();

  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // joins the workers; nothing may be running
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // How many threads run items at once, the callers' own included (at least 1). Resizing
  // waits for nothing: call it while no ForEach runs, as the tool does before its batch.
  void SetThreads(unsigned threads);
  unsigned threads() const;

  // Runs body(i) once for every i in [0, count) and returns when all have finished. The
  // calling thread takes items as well; after each item it ran itself, it calls
  // `afterOwnItem` (which may report progress, always from the caller's thread). Items are
  // claimed in increasing order. If a body throws, no further items start and the first
  // exception (a body's or afterOwnItem's) is rethrown here once the items already running have
  // finished.
  void ForEach(size_t count, const std::function<void(size_t)>& body,
               const std::function<void()>& afterOwnItem = {});

  // For the fork handlers (ForkSafety.h), on the shared pool: its lock held across fork(), then
  // released in the parent; in the child, which has none of the workers, the pool drops what
  // they and the renders of other threads left (the next ForEach starts new workers) and
  // releases the lock.
  void LockForFork();
  void UnlockAfterFork();
  void RebuildAfterFork();

 private:
  struct Group;

  void WorkerLoop();
  // With mutex_ held: the next unclaimed item of `group`, or false when none is left (the
  // group then leaves the queue).
  bool ClaimLocked(Group& group, size_t* item);
  // Runs one claimed item, then `afterItem` if given, and counts it finished.
  void RunItem(Group& group, size_t item, const std::function<void()>* afterItem);
  void StopWorkers();

  mutable std::mutex mutex_;
  // Replaced in a forked child, whose copy still counts the workers that waited on it.
  std::unique_ptr<std::condition_variable> wake_ = std::make_unique<std::condition_variable>();
  std::deque<Group*> queue_;  // groups with items left to claim, oldest first
  std::vector<std::thread> workers_;
  unsigned threads_;
  bool stopping_ = false;
};

// A band of rows shared out holds at least this many pixels (64 Ki): a few hundred microseconds
// of per-pixel work, far more than handing it to another thread costs, so a small image stays
// on its caller's thread.
inline constexpr int64_t kBandPixels = int64_t{1} << 16;

// Calls body(first, end) over the rows [0, rows) of `rowPixels` pixels each, in bands of at least
// kBandPixels (whole rows, the last band shorter) on the shared pool, as WorkerPool::ForEach.
void ForEachRowBand(int64_t rows, int64_t rowPixels, const std::function<void(int64_t, int64_t)>& body);

}  // namespace minihost
