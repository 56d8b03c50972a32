// The turn of frames that leave in input order while they are rendered at once: the writer of
// frame i waits until frames 0 to i - 1 have been written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

namespace outerglow {

class FrameOrder {
 public:
  // Waits for frame `index`'s turn; false (at once, or as soon as it is known) when the frames
  // have been stopped at or before it, and then it must not be written.
  bool WaitTurn(size_t index);
  // Frame `index`, whose turn it was, is written: the next one's turn.
  void Written(size_t index);
  // No frame from `index` on is written; frames before it keep their turns.
  void StopFrom(size_t index);
  // Frame `index` is not written and the frames after it go on: its turn passes to the next as
  // soon as it comes, without waiting for it.
  void Pass(size_t index);

 private:
  std::mutex mutex_;
  std::condition_variable turned_;
  size_t next_ = 0;
  size_t stopFrom_ = SIZE_MAX;
  std::set<size_t> passed_;  // frames past next_ whose turns pass on

  // next_ moved on past every passed frame it has reached; the lock held.
  void SkipPassed();
};

}  // namespace outerglow
