// The run's one line of progress: a large image's stages (reading, rendering, writing, each by
// the work done in it), or the images of a batch or stream finished and the frames per second.
// On a terminal the line is redrawn in place; elsewhere (--progress) it is a plain line at most
// once a second. Messages pass through it so that they never land in the middle of the line.
// A run asked to show its progress ends with one summary line: how many, how long, how fast.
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

// What the run counts: PNG images, or raw frames.
enum class ProgressUnit { Images, Frames };

class Progress {
 public:
  // `images`: how many there are, 0 when a stream does not say. `summarize`: Done() ends the
  // progress with its summary line, as --progress asks.
  Progress(ProgressStyle style, size_t images, ProgressUnit unit = ProgressUnit::Images, bool summarize = false);

  // A single image's stage ("reading", "rendering", "writing"), `done` of `total` units of it.
  void Stage(const char* stage, uint64_t done, uint64_t total);
  void ImageFinished(bool failed = false);
  void Message(const std::string& text);
  // Clears the line; with the summary asked for, writes it: "60 frames in 4.08 s, 14.7 frames/s".
  void Done();

  // True when an image's stages are shown: a run of one image that is large enough to watch.
  bool ShowsStagesOf(int64_t pixels) const;

 private:
  void Draw(const std::string& line);
  void Clear();

  const ProgressStyle style_;
  const size_t images_;
  const ProgressUnit unit_;
  const bool summarize_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  size_t finished_ = 0;
  size_t failed_ = 0;
  std::string shownStage_;
  int shownPercent_ = -1;
  size_t drawnWidth_ = 0;
  std::chrono::steady_clock::time_point lastLine_{};
  bool anyLine_ = false;
};

}  // namespace outerglow
