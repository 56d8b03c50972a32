// One loaded module and one GlobalSetup serve every input; a batch renders on several threads,
// as a host renders frames once the effect has declared that it may.
#include "Tool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BlockRecycler.h"
#include "Composite.h"
#include "Effect.h"
#include "InterruptCleanup.h"
#include "KeptMemory.h"
#include "MemoryBudget.h"
#include "MiniHost.h"
#include "OutputClaims.h"
#include "OutputFile.h"
#include "Platform.h"
#include "PngIo.h"
#include "PrintableName.h"
#include "RenderMemory.h"
#include "WorkerPool.h"

#ifndef OG_VERSION
#define OG_VERSION "unknown"
#endif

namespace outerglow {
namespace {

namespace fs = std::filesystem;

// A single image this large draws its own progress; smaller ones finish before anyone could read it.
constexpr int64_t kLargeImagePixels = int64_t{2000} * 2000;

// The one line of progress on a terminal: images finished in a batch, or a large image's percentage.
// Messages pass through it so that they never land in the middle of the line.
class Progress {
 public:
  Progress(bool enabled, size_t images) : enabled_(enabled), images_(images) {}

  void Render(int32_t done, int32_t total) {
    if (!enabled_ || images_ != 1 || total <= 0) return;
    const int percent = static_cast<int>(int64_t{done} * 100 / total);
    std::lock_guard<std::mutex> lock(mutex_);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    Draw("rendering " + std::to_string(percent) + "%");
  }

  void ImageFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++finished_;
    if (enabled_ && images_ > 1) Draw(std::to_string(finished_) + " of " + std::to_string(images_) + " images");
  }

  void Message(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    Clear();
    Report(text);
  }

  void Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    Clear();
  }

 private:
  void Draw(const std::string& line) {
    std::string padded = "outer-glow: " + line;
    const size_t width = padded.size();
    if (padded.size() < drawnWidth_) padded.append(drawnWidth_ - padded.size(), ' ');
    WriteText(stderr, "\r" + padded);
    std::fflush(stderr);
    drawnWidth_ = width;
  }

  void Clear() {
    if (drawnWidth_ == 0) return;
    WriteText(stderr, "\r" + std::string(drawnWidth_, ' ') + "\r");
    std::fflush(stderr);
    drawnWidth_ = 0;
  }

  const bool enabled_;
  const size_t images_;
  std::mutex mutex_;
  size_t finished_ = 0;
  int shownPercent_ = -1;
  size_t drawnWidth_ = 0;
};

struct Job {
  std::string input;
  std::string output;
};

struct RenderContext {
  const Options& options;
  const minihost::Host& host;
  const minihost::EffectSettings& settings;
  Progress& progress;
  MemoryBudget& budget;
};

// Reserves an image's whole need from the budget once its header is known, before its pixels.
class BudgetAdmission final : public PixelAdmission {
 public:
  BudgetAdmission(MemoryBudget& budget, const minihost::Host& host, const minihost::EffectSettings& settings,
                  KeptImageMemory& kept)
      : budget_(budget), host_(host), settings_(settings), kept_(kept) {}

  bool Admit(uint32_t width, uint32_t height, std::string* error) override {
    // Both sides are at most kMaxLayerSide here.
    const int32_t layerWidth = static_cast<int32_t>(width);
    const int32_t layerHeight = static_cast<int32_t>(height);
    // The module says how large the output will be, before any pixel is decoded.
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    const int32_t code = host_.FrameSetup(layerWidth, layerHeight, settings_, &outputWidth, &outputHeight);
    if (code != velmora::Success) {
      *error = "the module's frame setup failed with code " + std::to_string(code);
      return false;
    }
    const uint64_t need = RenderMemoryNeed(layerWidth, layerHeight, outputWidth, outputHeight);
    // The thread's kept memory becomes this image's if the need is free now; before waiting it goes.
    if (reservation_.TryTake(budget_, need)) {
      constexpr uint64_t kPixelBytes = minihost::kBytesPerPixel;
      kept_.Admitted(kPixelBytes * width * height,
                     kPixelBytes * static_cast<uint32_t>(outputWidth) * static_cast<uint32_t>(outputHeight));
      return true;
    }
    kept_.Drop();
    if (reservation_.Take(budget_, need)) return true;
    *error = "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels and its render needs " +
             ByteCountText(need) + " of memory at once, more than the budget of " + ByteCountText(budget_.total()) +
             " (--max-memory; by default the memory the system reports available)";
    return false;
  }

 private:
  MemoryBudget& budget_;
  const minihost::Host& host_;
  const minihost::EffectSettings& settings_;
  KeptImageMemory& kept_;
  MemoryReservation reservation_;  // held until the image is written
};

std::string InputName(const std::string& input) {
  return input == "-" ? std::string("standard input") : PrintableName(input);
}

std::string OutputName(const std::string& output) {
  return output == "-" ? std::string("standard output") : PrintableName(output);
}

// Reads, renders, composites and writes one image; reports its own failure.
bool RenderOne(const RenderContext& context, const Job& job) {
  const std::string inputName = InputName(job.input);
  KeptImageMemory& memory = KeptImageMemory::ThisThread();
  memory.Begin();
  // After the image's own reservation (inside the try) has been given back.
  struct FinishAfterwards {
    KeptImageMemory& memory;
    MemoryBudget& budget;
    ~FinishAfterwards() { memory.Finish(budget); }
  } finishAfterwards{memory, context.budget};
  try {
    minihost::RgbaImage& layer = memory.layer;
    std::string error;
    BudgetAdmission admission(context.budget, context.host, context.settings, memory);
    if (!ReadPng(job.input, &layer, &error, &admission)) {
      context.progress.Message(inputName + ": " + error);
      return false;
    }
    const bool large = int64_t{layer.width} * layer.height >= kLargeImagePixels;
    minihost::ProgressFn onProgress;
    if (large) {
      onProgress = [&context](int32_t done, int32_t total) { context.progress.Render(done, total); };
      // The blur reports nothing until it is done: show that the render has begun.
      context.progress.Render(0, 1);
    }
    minihost::RenderOutcome& outcome = memory.outcome;
    context.host.Render(layer, context.settings, onProgress, &outcome);
    if (outcome.code != 0) {
      std::string reason = "the effect failed to render (error " + std::to_string(outcome.code) + ")";
      if (!outcome.message.empty()) reason += ": " + outcome.message;
      context.progress.Message(inputName + ": " + reason);
      return false;
    }
    minihost::RgbaImage& result = outcome.glow;
    if (context.options.composite) CompositeLayerOverGlow(layer, outcome.originX, outcome.originY, &result);
    if (context.options.background) FlattenOnto(*context.options.background, &result);
    std::vector<uint8_t>& png = memory.png;
    const PngCompression compression = context.options.smallFiles ? PngCompression::Small : PngCompression::Fast;
    const std::string outputName = OutputName(job.output);
    if (!EncodePng(result, compression, &png, &error) || !WriteFileAtomically(job.output, png, &error)) {
      context.progress.Message(outputName + ": " + error);
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    context.progress.Message(inputName + ": not enough memory to render it");
  } catch (const std::exception& fault) {
    context.progress.Message(inputName + ": " + fault.what());
  }
  return false;
}

// False with a usage message when an output would replace one of the inputs, the input of its
// own job or another's: a batch reads its inputs while it writes.
bool CheckNoInputIsOverwritten(const Options& options, const std::vector<Job>& jobs, std::string* error) {
  const InputFiles inputs(options.inputs);
  for (const Job& job : jobs) {
    const std::string* input = inputs.OverwrittenBy(job.output);
    if (input == nullptr) continue;
    *error = PrintableName(job.output) + " would overwrite its input " + PrintableName(*input);
    return false;
  }
  return true;
}

// The jobs for the options, one output per input; false with a usage message when two inputs
// of a batch would write the same file, or an output is an input.
bool PlanJobs(const Options& options, std::vector<Job>* jobs, std::string* error) {
  if (!options.output.empty()) {
    jobs->push_back({options.inputs.front(), options.output});
    return CheckNoInputIsOverwritten(options, *jobs, error);
  }
  OutputClaims claims;
  for (const std::string& input : options.inputs) {
    const fs::path name = fs::u8path(input).filename();
    if (name.empty() || name == "." || name == "..") {
      *error = "input '" + PrintableName(input) + "' has no file name to write under -d";
      return false;
    }
    const std::string output = (fs::u8path(options.outputDir) / name).u8string();
    if (!claims.Claim(output, input, error)) return false;
    jobs->push_back({input, output});
  }
  return CheckNoInputIsOverwritten(options, *jobs, error);
}

// Standard output's last bytes flushed and the stream closed: a full disk, a closed descriptor or
// a vanished reader turns success into exit 1 with the reason.
int FinishStandardOutput(int code) {
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  const int flushErrno = errno;
  const bool closed = std::fclose(stdout) == 0;
  if (flushed && closed) return code;
  Report("standard output: cannot write: " + std::generic_category().message(flushed ? errno : flushErrno));
  return kExitFailure;
}

// Memory kept for reuse between images, freed and its budget given back: each thread's
// (KeptMemory.h) and the host's recycled blocks.
void FreeKeptMemory() {
  KeptImageMemory::ReclaimIdle();
  minihost::FreeRecycledBlocks();
}

}  // namespace

// Once a signal has begun the cleanup the process is ending: a failure it caused is no news.
void Report(const std::string& text) {
  if (!InterruptHasBegun()) WriteText(stderr, "outer-glow: " + text + "\n");
}

int Usage(const std::string& message) {
  Report(message);
  WriteText(stderr, "Try 'outer-glow --help'.\n");
  return kExitUsage;
}

int RunTool(const Options& options) {
  if (options.action == Action::Help) {
    WriteText(stdout, UsageText());
    return FinishStandardOutput(kExitSuccess);
  }
  if (options.action == Action::Version) {
    WriteText(stdout, "outer-glow " OG_VERSION "\n");
    return FinishStandardOutput(kExitSuccess);
  }

  std::vector<Job> jobs;
  std::string error;
  if (options.action == Action::Render && !PlanJobs(options, &jobs, &error)) return Usage(error);

  fs::path modulePath = fs::u8path(options.modulePath);
  if (modulePath.empty()) {
    std::string looked;
    modulePath = FindDefaultModule(&looked);
    if (modulePath.empty()) {
      Report("no effect module found beside the tool; looked for " + looked + ". Name one with --module PATH.");
      return kExitFailure;
    }
  }
  const std::string modulePathText = modulePath.u8string();
  const std::string moduleName = PrintableName(modulePathText);
  if (IsFolder(modulePathText)) {
    Report(moduleName + ": is a folder, not an effect module");
    return kExitFailure;
  }
  std::unique_ptr<minihost::Module> module = minihost::Module::Load(modulePathText, &error);
  if (!module) {
    Report(PrintableName(error));
    return kExitFailure;
  }
  minihost::Host host(*module);
  std::vector<minihost::Registration> effects;
  int32_t code = host.Register(&effects);
  if (code != 0) {
    Report(moduleName + ": registration failed (error " + std::to_string(code) + ")");
    return kExitFailure;
  }
  code = host.GlobalSetup();
  if (code != 0) {
    Report(moduleName + ": global setup failed (error " + std::to_string(code) + ")");
    return kExitFailure;
  }
  if (options.action == Action::About) {
    std::string about;
    code = host.About(&about);
    if (code != 0) {
      Report(moduleName + ": the about text failed (error " + std::to_string(code) + ")");
      return kExitFailure;
    }
    WriteText(stdout, ReplaceHostMarks(about) + "\n");
    return FinishStandardOutput(kExitSuccess);
  }
  std::vector<velmora::ParamRecord> params;
  code = host.ParamSetup(&params);
  if (code != 0) {
    Report(moduleName + ": parameter setup failed (error " + std::to_string(code) + ")");
    return kExitFailure;
  }
  if (options.action == Action::Describe) {
    WriteText(stdout, DescribeText(effects, params));
    return FinishStandardOutput(kExitSuccess);
  }

  minihost::EffectSettings settings;
  bool usage = false;
  if (!BindSettings(options, params, &settings, &error, &usage)) {
    if (usage) return Usage(error);
    Report(moduleName + ": " + error);
    return kExitFailure;
  }

  if (!options.outputDir.empty()) {
    const std::error_code status = MakeFolders(options.outputDir);
    if (status || !IsFolder(options.outputDir)) {
      Report(PrintableName(options.outputDir) + ": cannot make the output folder: " +
             (status ? status.message() : std::string("a file of that name is in the way")));
      return kExitFailure;
    }
  }

  // Every temporary file from here on is removed if the run is interrupted.
  InstallInterruptCleanup();
  // A system that cannot tell what it has left gets no budget of the tool's own making.
  const uint64_t available = AvailableMemoryBytes();
  MemoryBudget budget(options.maxMemory != 0 ? options.maxMemory : available != 0 ? available : UINT64_MAX);
  Progress progress(!options.quiet && StderrIsTerminal(), jobs.size());
  const RenderContext context{options, host, settings, progress, budget};
  // Memory kept for reuse between images is paid for from the budget and freed before anyone
  // waits for it.
  budget.SetReclaim(FreeKeptMemory);
  minihost::SetRecycledBytesAccount([&budget](uint64_t bytes) { return budget.TryReserve(bytes); },
                                    [&budget](uint64_t bytes) { budget.Release(bytes); });
  struct KeptMemoryLeavesWithTheBudget {
    ~KeptMemoryLeavesWithTheBudget() {
      FreeKeptMemory();
      minihost::SetRecycledBytesAccount({}, {});
    }
  } keptMemoryLeaves;
  std::atomic<bool> failed{false};
  // --jobs counts threads, not images: the pool runs one image per thread while a batch lasts and
  // lends the idle threads to the rows of the images still running.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  minihost::WorkerPool::Shared().SetThreads(options.jobs != 0 ? options.jobs : cores);
  minihost::WorkerPool::Shared().ForEach(jobs.size(), [&](size_t i) {
    if (!RenderOne(context, jobs[i])) failed = true;
    progress.ImageFinished();
  });
  progress.Done();
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace outerglow
