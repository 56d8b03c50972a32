// What one thread renders in, kept from image to image of a batch so that the next image of the
// same size takes no fresh pages: the decoded layer, the render's outcome and the PNG bytes. Kept
// memory is paid for from the memory budget like an image's: between images a thread keeps only
// what the budget has room for at that moment, an image's admission takes it over (its need
// covers it), and before anyone waits for the budget every idle thread's kept memory is freed.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "MemoryBudget.h"
#include "MiniHost.h"

namespace outerglow {

class KeptImageMemory {
 public:
  // The calling thread's, made on first use.
  static KeptImageMemory& ThisThread();
  // Frees what every idle thread keeps and gives its budget back (MemoryBudget's reclaim).
  static void ReclaimIdle();

  KeptImageMemory();
  ~KeptImageMemory();
  KeptImageMemory(const KeptImageMemory&) = delete;
  KeptImageMemory& operator=(const KeptImageMemory&) = delete;

  // An image begins on this thread: the memory is its own until Finish.
  void Begin();
  // The image is admitted: the kept memory is the image's now, within its need; what is larger
  // than this image uses (a layer of `layerBytes`, an output of `outputBytes`) is freed.
  void Admitted(uint64_t layerBytes, uint64_t outputBytes);
  // The image must wait for the budget: what is kept goes first.
  void Drop();
  // The image is done: its memory stays kept if the budget has room for it now, else is freed.
  void Finish(MemoryBudget& budget);

  minihost::RgbaImage layer;
  minihost::RenderOutcome outcome;
  std::vector<uint8_t> png;

 private:
  uint64_t BytesHeld() const;
  void FreeLocked();

  std::mutex mutex_;         // guards the members below and, while idle, the memory above
  bool inUse_ = false;
  MemoryReservation held_;   // the budget for the memory kept while idle
};

}  // namespace outerglow
