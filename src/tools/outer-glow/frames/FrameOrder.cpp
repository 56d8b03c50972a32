// Frames written in input order.
#include "frames/FrameOrder.h"

#include <algorithm>

namespace outerglow {

bool FrameOrder::WaitTurn(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  turned_.wait(lock, [&] { return next_ == index || stopFrom_ <= index; });
  // A stop wins even if the turn has come too.
  return index < stopFrom_;
}

void FrameOrder::Written(size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    next_ = index + 1;
    SkipPassed();
  }
  // Waiters hold different indices, so waking just one could miss the frame whose turn came.
  turned_.notify_all();
}

void FrameOrder::StopFrom(size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later stop at a higher index changes nothing.
    stopFrom_ = std::min(stopFrom_, index);
  }
  turned_.notify_all();
}

void FrameOrder::Pass(size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    passed_.insert(index);
    // With next_ at 4 and 5 already passed, passing 4 moves next_ to 6.
    SkipPassed();
  }
  turned_.notify_all();
}

void FrameOrder::SkipPassed() {
  while (passed_.erase(next_) != 0) ++next_;
}

}  // namespace outerglow
