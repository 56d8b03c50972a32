// Progress drawn on a terminal or written as plain lines.
#include "report/Progress.h"

#include <cstdio>

#include "platform/Platform.h"
#include "report/Report.h"

namespace outerglow {
namespace {

// A single image this large draws its own progress; smaller ones finish before anyone could read it.
constexpr int64_t kLargeImagePixels = int64_t{2000} * 2000;

// A log gets a line a second at most.
constexpr std::chrono::seconds kLineInterval{1};

// Gives an empty text when no time has passed, which avoids a division by zero. The leading comma
// lets callers append the result directly: 60 frames in 4.08 s give ", 14.7 frames/s".
std::string FramesPerSecond(size_t frames, std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (seconds <= 0) return "";
  char text[48];
  std::snprintf(text, sizeof text, ", %.1f frames/s", static_cast<double>(frames) / seconds);
  return text;
}

// "1 image", "60 frames".
std::string Count(size_t count, ProgressUnit unit) {
  const char* noun = unit == ProgressUnit::Frames ? (count == 1 ? " frame" : " frames")
                                                  : (count == 1 ? " image" : " images");
  return std::to_string(count) + noun;
}

}  // namespace

Progress::Progress(ProgressStyle style, size_t images, ProgressUnit unit, bool summarize)
    : style_(style), images_(images), unit_(unit), summarize_(summarize), start_(std::chrono::steady_clock::now()) {}

bool Progress::ShowsStagesOf(int64_t pixels) const {
  return style_ != ProgressStyle::Off && images_ == 1 && pixels >= kLargeImagePixels;
}

void Progress::Stage(const char* stage, uint64_t done, uint64_t total) {
  if (style_ == ProgressStyle::Off || images_ != 1 || total == 0) return;
  // Rounds down, so 3 of 8 shows 37% and 100% appears only once `done` reaches `total`.
  const int percent = static_cast<int>(done * 100 / total);
  std::lock_guard<std::mutex> lock(mutex_);
  // A repeat of what is shown costs no write. `shownPercent_` starts at -1, so a first stage at 0%
  // still gets drawn.
  if (percent == shownPercent_ && shownStage_ == stage) return;
  shownPercent_ = percent;
  shownStage_ = stage;
  Draw(std::string(stage) + " " + std::to_string(percent) + "%");
}

void Progress::ImageFinished(bool failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted before the return below because the summary in Done() needs the totals even for a run
  // of one image.
  ++finished_;
  if (failed) ++failed_;
  if (style_ == ProgressStyle::Off || images_ == 1) return;
  // A stream's total is unknown (0), so it shows "7 frames" where a batch shows "7 of 60 frames".
  const std::string count = images_ > 1 ? std::to_string(finished_) + " of " + Count(images_, unit_)
                                        : Count(finished_, unit_);
  Draw(count + FramesPerSecond(finished_, std::chrono::steady_clock::now() - start_));
}

void Progress::Message(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Clear();
  Report(text);
}

void Progress::Done() {
  std::lock_guard<std::mutex> lock(mutex_);
  Clear();
  if (style_ == ProgressStyle::Off || !summarize_) return;
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " in %.2f s", std::chrono::duration<double>(elapsed).count());
  // Failures count neither as rendered nor towards the rate: 60 finished with 2 failed reads "58
  // frames", then "; 2 failed".
  const size_t rendered = finished_ - failed_;
  const std::string rate = FramesPerSecond(rendered, elapsed);
  Report(Count(rendered, unit_) + seconds + (rate.empty() ? ", 0.0 frames/s" : rate) +
         (failed_ != 0 ? "; " + std::to_string(failed_) + " failed" : std::string()));
}

// Draw and Clear expect the caller to hold `mutex_`; locking it again here would deadlock, as
// std::mutex is not recursive.
void Progress::Draw(const std::string& line) {
  if (style_ == ProgressStyle::Lines) {
    const auto now = std::chrono::steady_clock::now();
    // A line that comes too soon is dropped, not delayed. `anyLine_` lets the first through
    // whatever the clock reads.
    if (anyLine_ && now - lastLine_ < kLineInterval) return;
    anyLine_ = true;
    lastLine_ = now;
    Report(line);
    return;
  }
  std::string padded = "outer-glow: " + line;
  const size_t width = padded.size();
  // Spaces cover the tail of a longer previous line: 27 characters after 30 get three.
  if (padded.size() < drawnWidth_) padded.append(drawnWidth_ - padded.size(), ' ');
  WriteText(stderr, "\r" + padded);
  std::fflush(stderr);
  drawnWidth_ = width;
}

void Progress::Clear() {
  // Zero width means nothing is on the terminal, so plain logs never receive carriage returns.
  if (drawnWidth_ == 0) return;
  WriteText(stderr, "\r" + std::string(drawnWidth_, ' ') + "\r");
  std::fflush(stderr);
  drawnWidth_ = 0;
}

}  // namespace outerglow
