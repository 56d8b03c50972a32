// The pool's queue of groups, claimed under one mutex: an item is a band of rows or an image,
// thousands of times longer than taking the lock, so claiming never shows in a profile.
#include "WorkerPool.h"

#include "ForkSafety.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

#include "UsableResources.h"

namespace minihost {

struct WorkerPool::Group {
  const std::function<void(size_t)>* body = nullptr;
  size_t count = 0;
  size_t next = 0;      // the next item to claim; set to count when a body threw
  size_t claimed = 0;   // items handed out, to the caller or to workers
  size_t finished = 0;  // items that returned or threw
  bool queued = false;  // still in queue_ for workers to claim from
  std::exception_ptr fault;
  std::condition_variable allFinished;
};

namespace {

// What a forked child's pool sets aside, never to destroy: the handles of workers that did not
// survive the fork (neither joined nor detached, as no thread stands behind them) and the
// condition variables they waited on; and, made before the fork, the condition variable that
// replaces the child's.
struct LeftByFork {
  std::vector<std::thread> workers;
  std::vector<std::unique_ptr<std::condition_variable>> wakes;
  std::unique_ptr<std::condition_variable> spareWake;
};

LeftByFork& TheLeftByFork() {
  static LeftByFork* const left = new LeftByFork;
  return *left;
}

}  // namespace

WorkerPool& WorkerPool::Shared() {
  static WorkerPool& pool = [] () -> WorkerPool& {
    InstallForkHandlers();
    static WorkerPool shared(UsableCpus());
    return shared;
  }();
  return pool;
}

void WorkerPool::LockForFork() {
  mutex_.lock();
  // What the child needs, made here: the child then allocates nothing (unless this failed).
  LeftByFork& left = TheLeftByFork();
  try {
    left.workers.reserve(left.workers.size() + workers_.size());
    left.wakes.reserve(left.wakes.size() + 1);
    if (!left.spareWake) left.spareWake = std::make_unique<std::condition_variable>();
  } catch (const std::bad_alloc&) {
  }
}

void WorkerPool::UnlockAfterFork() { mutex_.unlock(); }

void WorkerPool::RebuildAfterFork() {
  LeftByFork& left = TheLeftByFork();
  for (std::thread& worker : workers_) left.workers.push_back(std::move(worker));
  workers_.clear();
  std::unique_ptr<std::condition_variable> fresh =
      left.spareWake ? std::move(left.spareWake) : std::make_unique<std::condition_variable>();
  left.wakes.push_back(std::move(wake_));
  wake_ = std::move(fresh);
  // The groups queued were other threads' renders, which the child does not have either.
  queue_.clear();
  stopping_ = false;
  mutex_.unlock();
}

WorkerPool::WorkerPool(unsigned threads) : threads_(std::max(1u, threads)) {}

WorkerPool::~WorkerPool() { StopWorkers(); }

void WorkerPool::SetThreads(unsigned threads) {
  StopWorkers();
  std::lock_guard<std::mutex> lock(mutex_);
  threads_ = std::max(1u, threads);
}

unsigned WorkerPool::threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_;
}

void WorkerPool::StopWorkers() {
  std::vector<std::thread> leaving;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    leaving.swap(workers_);
  }
  wake_->notify_all();
  for (std::thread& worker : leaving) worker.join();
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
}

bool WorkerPool::ClaimLocked(Group& group, size_t* item) {
  if (group.next >= group.count) {
    if (group.queued) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), &group));
      group.queued = false;
    }
    return false;
  }
  *item = group.next++;
  ++group.claimed;
  return true;
}

void WorkerPool::RunItem(Group& group, size_t item, const std::function<void()>* afterItem) {
  std::exception_ptr fault;
  try {
    (*group.body)(item);
    if (afterItem != nullptr && *afterItem) (*afterItem)();
  } catch (...) {
    fault = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault) {
    if (!group.fault) group.fault = fault;
    group.next = group.count;  // start nothing more
  }
  ++group.finished;
  // Notified under the lock: the caller cannot see the count, return and destroy the group
  // before this thread has let go of it.
  if (group.next >= group.count && group.finished == group.claimed) group.allFinished.notify_all();
}

void WorkerPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_->wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Group& group = *queue_.front();
    size_t item = 0;
    if (!ClaimLocked(group, &item)) continue;
    lock.unlock();
    RunItem(group, item, nullptr);
    lock.lock();
  }
}

void WorkerPool::ForEach(size_t count, const std::function<void(size_t)>& body,
                         const std::function<void()>& afterOwnItem) {
  if (count == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  const unsigned threads = threads_;
  if (count == 1 || threads == 1) {
    // Nothing to share: the items run here, in order, with no lock held.
    lock.unlock();
    for (size_t item = 0; item < count; ++item) {
      body(item);
      if (afterOwnItem) afterOwnItem();
    }
    return;
  }
  // Workers start with the first work that can use them, so a run that never shares work never
  // starts a thread.
  // A thread the system refuses is simply not there: the others, and the caller, do its share.
  try {
    while (workers_.size() + 1 < threads) workers_.emplace_back([this] { WorkerLoop(); });
  } catch (const std::system_error&) {
  }
  Group group;
  group.body = &body;
  group.count = count;
  group.queued = true;
  queue_.push_back(&group);
  lock.unlock();
  wake_->notify_all();

  lock.lock();
  size_t item = 0;
  while (ClaimLocked(group, &item)) {
    lock.unlock();
    RunItem(group, item, &afterOwnItem);
    lock.lock();
  }
  // Every item is claimed; wait for those that other threads still run.
  group.allFinished.wait(lock, [&group] { return group.finished == group.claimed; });
  if (group.fault) std::rethrow_exception(group.fault);
}

void ForEachRowBand(int64_t rows, int64_t rowPixels, const std::function<void(int64_t, int64_t)>& body) {
  if (rows <= 0) return;
  const int64_t rowsPerBand = std::max<int64_t>(1, (kBandPixels + rowPixels - 1) / std::max<int64_t>(1, rowPixels));
  const int64_t bands = (rows + rowsPerBand - 1) / rowsPerBand;
  WorkerPool::Shared().ForEach(static_cast<size_t>(bands), [&](size_t band) {
    const int64_t first = static_cast<int64_t>(band) * rowsPerBand;
    body(first, std::min(rows, first + rowsPerBand));
  });
}

}  // namespace minihost
