// Each thread's kept memory, registered so that a thread waiting for the budget can free the
// memory of threads that sit idle.
#include "KeptMemory.h"

#include <algorithm>

namespace outerglow {
namespace {

// Every thread's kept memory. Never destroyed: threads of the pool end after static objects do.
struct MemoryRegistry {
  std::mutex mutex;
  std::vector<KeptImageMemory*> all;
};

MemoryRegistry& Registry() {
  static MemoryRegistry* const registry = new MemoryRegistry;
  return *registry;
}

void Free(std::vector<uint8_t>* bytes) { std::vector<uint8_t>().swap(*bytes); }

}  // namespace

KeptImageMemory& KeptImageMemory::ThisThread() {
  thread_local KeptImageMemory memory;
  return memory;
}

void KeptImageMemory::ReclaimIdle() {
  std::lock_guard<std::mutex> registry(Registry().mutex);
  for (KeptImageMemory* memory : Registry().all) {
    std::lock_guard<std::mutex> lock(memory->mutex_);
    if (!memory->inUse_) memory->FreeLocked();
  }
}

KeptImageMemory::KeptImageMemory() {
  std::lock_guard<std::mutex> registry(Registry().mutex);
  Registry().all.push_back(this);
}

KeptImageMemory::~KeptImageMemory() {
  std::lock_guard<std::mutex> registry(Registry().mutex);
  std::vector<KeptImageMemory*>& all = Registry().all;
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void KeptImageMemory::Begin() {
  std::lock_guard<std::mutex> lock(mutex_);
  inUse_ = true;
}

void KeptImageMemory::Admitted(uint64_t layerBytes, uint64_t outputBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (layer.pixels.capacity() > layerBytes) Free(&layer.pixels);
  if (outcome.glow.pixels.capacity() > outputBytes) Free(&outcome.glow.pixels);
  // The file is counted within the host's copy of the layer.
  if (png.capacity() > layerBytes) Free(&png);
  held_.Reset();
}

void KeptImageMemory::Drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  FreeLocked();
}

void KeptImageMemory::Finish(MemoryBudget& budget) {
  std::lock_guard<std::mutex> lock(mutex_);
  inUse_ = false;
  held_.Reset();
  if (!held_.TryTake(budget, BytesHeld())) FreeLocked();
}

uint64_t KeptImageMemory::BytesHeld() const {
  return uint64_t{layer.pixels.capacity()} + outcome.glow.pixels.capacity() + png.capacity();
}

void KeptImageMemory::FreeLocked() {
  Free(&layer.pixels);
  Free(&outcome.glow.pixels);
  Free(&png);
  held_.Reset();
}

}  // namespace outerglow
