// The run's one line of progress: a large image's stages (reading, rendering, writing, each by
// the work done in it), or the images of a batch or stream finished and the frames per second.
// On a terminal the line is redrawn in place; elsewhere (--progress) it is a plain line at most
// once a second. Messages pass through it so that they never land in the middle of the line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace outerglow {

enum class ProgressStyle {
  Off,
  Terminal,  // redrawn in place with carriage returns
  Lines,     // a plain line at most once a second, for logs
};

class Progress {
 public:
  // `images`: how many there are, 0 when a stream does not say.
  Progress(ProgressStyle style, size_t images);

  // A single image's stage ("reading", "rendering", "writing"), `done` of `total` units of it.
  void Stage(const char* stage, uint64_t done, uint64_t total);
  void ImageFinished();
  void Message(const std::string& text);
  void Done();

  // True when an image's stages are shown: a run of one image that is large enough to watch.
  bool ShowsStagesOf(int64_t pixels) const;

 private:
  void Draw(const std::string& line);
  void Clear();

  const ProgressStyle style_;
  const size_t images_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  size_t finished_ = 0;
  std::string shownStage_;
  int shownPercent_ = -1;
  size_t drawnWidth_ = 0;
  std::chrono::steady_clock::time_point lastLine_{};
  bool anyLine_ = false;
};

}  // namespace outerglow
