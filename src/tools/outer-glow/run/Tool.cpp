// The tool's run, step by step: plan where the frames come from and go, load and set up the
// module once, carry out a printing action or render every frame (FrameRun.h) on several
// threads, as a host renders frames once the effect has declared that it may.
#include "run/Tool.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "BlockRecycler.h"
#include "memory/BudgetAdmission.h"
#include "glow/ColourText.h"
#include "glow/Finish.h"
#include "glow/ModuleText.h"
#include "glow/Settings.h"
#include "OpenEffect.h"
#include "run/Describe.h"
#include "run/FrameRun.h"
#include "run/InputList.h"
#include "frames/FrameSinkPng.h"
#include "frames/FrameSourcePng.h"
#include "place/InterruptCleanup.h"
#include "budget/MemoryBudget.h"
#include "MiniHost.h"
#include "UsableResources.h"
#include "place/OutputClaims.h"
#include "place/OutputFile.h"
#include "platform/Platform.h"
#include "platform/PrintableName.h"
#include "report/Progress.h"
#include "report/Report.h"
#include "frames/RawFrames.h"
#include "memory/RenderMemory.h"
#include "WorkerPool.h"

#ifndef OG_VERSION
#define OG_VERSION "unknown"
#endif

namespace outerglow {
namespace {

namespace fs = std::filesystem;

struct Job {
  std::string input;
  std::string output;
};

// An input as messages name it: "-" is standard input.
std::string InputName(const std::string& input) {
  return input == "-" ? std::string("standard input") : PrintableName(input);
}

// False with a usage message when an output would replace one of the inputs, the input of its
// own job or another's: a batch reads its inputs while it writes.
bool CheckNoInputIsOverwritten(const Options& options, const std::vector<Job>& jobs, std::string* error) {
  const InputFiles inputs(options.inputs);
  for (const Job& job : jobs) {
    const std::string* input = inputs.OverwrittenBy(job.output);
    if (input == nullptr) continue;
    *error = PrintableName(job.output) + " would overwrite its input " + InputName(*input);
    return false;
  }
  return true;
}

// The frame number of `name` when it has the shape of a numbered name of `stem`: as many bytes as
// the stem, "-", digits and four bytes more (the stem and ".png" in whatever case, for the system
// to compare); 0 when it has not.
uint64_t NumberInFrameName(const std::string& stem, const std::string& name) {
  constexpr size_t kSuffixBytes = 4;  // ".png"
  constexpr size_t kMostDigits = 19;  // within 64 bits
  const size_t first = stem.size() + 1;
  if (name.size() <= first + kSuffixBytes || name[stem.size()] != '-') return 0;
  const std::string digits = name.substr(first, name.size() - first - kSuffixBytes);
  if (digits.size() > kMostDigits || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoull(digits);
}

// False with a usage message when one of the numbered names a stream may write in `folder` is
// already one of the inputs, standard input's file too. Each name of the numbered shape already
// in the folder is checked in the form the stream writes it: the system says whether that form
// reaches the entry (a name in another case on Windows) and whether it is an input.
bool CheckNoNumberedNameIsAnInput(const Options& options, const std::string& folder, const std::string& stem,
                                  std::string* error) {
  const InputFiles inputs(options.inputs);
  std::error_code status;
  for (fs::directory_iterator entry(fs::u8path(folder), status), end; !status && entry != end;
       entry.increment(status)) {
    const uint64_t number = NumberInFrameName(stem, entry->path().filename().u8string());
    if (number == 0 || number > SIZE_MAX) continue;
    const std::string output =
        (fs::u8path(folder) / fs::u8path(NumberedFrameName(stem, static_cast<size_t>(number - 1)))).u8string();
    if (const std::string* input = inputs.OverwrittenBy(output)) {
      *error = PrintableName(output) + " would overwrite its input " + InputName(*input);
      return false;
    }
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
// a vanished reader turns success into exit 1 with the reason, the one from the call that failed
// (`writeErrno` from a write before, when it failed). A run whose frames failed on a write to it
// has reported that write where it failed: one failure, one message.
int FinishStandardOutput(int code, int writeErrno = 0) {
  const bool failedBefore = std::ferror(stdout) != 0;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flushErrno = errno;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  const int closeErrno = errno;
  if (failedBefore && code != kExitSuccess) return code;
  if (!failedBefore && flushed && closed) return code;
  int reason = writeErrno != 0 ? writeErrno : !flushed ? flushErrno : closeErrno;
  if (reason == 0) reason = EIO;
  Report("standard output: cannot write: " + std::generic_category().message(reason));
  return kExitFailure;
}

// A printing action's text on standard output, and its end: exit 0, or 1 with the write's reason.
int PrintAndFinish(const std::string& text) {
  errno = 0;
  WriteText(stdout, text);
  return FinishStandardOutput(kExitSuccess, std::ferror(stdout) != 0 ? errno : 0);
}

// The module the tool was installed or built with (the places are fixed when it is built).
const char kThisBinary = 0;

// Opens the module (--module or the one beside the tool): loaded, registered, set up and its
// parameters declared. Null with the reason when it cannot be.
std::unique_ptr<minihost::OpenedEffect> OpenTheEffect(const Options& options, std::string* error) {
  fs::path modulePath = fs::u8path(options.modulePath);
  if (modulePath.empty()) {
    modulePath = minihost::FindDefaultModule(&kThisBinary, {{OG_DEFAULT_MODULE_PLACES}}, "the tool", error);
    if (modulePath.empty()) {
      *error += ". Name one with --module PATH.";
      return nullptr;
    }
  }
  std::unique_ptr<minihost::OpenedEffect> effect = minihost::OpenEffect(modulePath.u8string(), error);
  if (!effect) *error = PrintableName(*error);
  return effect;
}

// --help, with the ranges and defaults that the module declares, or why it did not load.
int PrintHelp(const Options& options) {
  HelpModule module;
  const std::unique_ptr<minihost::OpenedEffect> effect = OpenTheEffect(options, &module.whyNotLoaded);
  if (effect) module.declared = &effect->params;
  return PrintAndFinish(UsageText(module));
}

// The geometry for a layer whose size the command line gives (--print-geometry, --raw), before
// anything runs: -1 with it, else the exit code once the failure is reported, a usage error for a
// render scale that no host would render that size at.
int PlanKnownSize(const Options& options, const minihost::Host& host, const minihost::EffectSettings& settings,
                  RawSize layer, glow::ResultGeometry* geometry) {
  const int32_t code = glow::PlanResult(host, layer.width, layer.height, settings, options.settings.canvas, geometry);
  if (code != velmora::Success) {
    Report("the module's frame setup failed with code " + std::to_string(code));
    return kExitFailure;
  }
  std::string error;
  if (!glow::CheckRenderScale(kRenderScaleOption, settings, layer.width, layer.height, *geometry, &error)) {
    return Usage(error);
  }
  return -1;
}

// --print-geometry: the canvas a layer of the given size gets, from frame setup alone.
int PrintGeometry(const Options& options, const minihost::Host& host, const minihost::EffectSettings& settings) {
  glow::ResultGeometry geometry;
  const int planned = PlanKnownSize(options, host, settings, *options.printGeometry, &geometry);
  if (planned >= 0) return planned;
  return PrintAndFinish(glow::GeometryText(geometry.canvas) + "\n");
}

// The actions that print and exit: --about, --describe, --print-geometry. -1 for a render.
int RunPrintingAction(const Options& options, const minihost::OpenedEffect& effect,
                      const minihost::EffectSettings* settings) {
  if (options.action == Action::About) {
    std::string about;
    const int32_t code = effect.host->About(&about);
    if (code != 0) {
      Report(PrintableName(effect.path) + ": the about text failed (error " + std::to_string(code) + ")");
      return kExitFailure;
    }
    return PrintAndFinish(glow::ReplaceHostMarks(about) + "\n");
  }
  if (options.action == Action::Describe) {
    return PrintAndFinish(DescribeText(effect.effects, effect.params));
  }
  if (options.action == Action::PrintGeometry && settings != nullptr) {
    return PrintGeometry(options, *effect.host, *settings);
  }
  return -1;
}

// Where the run's frames come from and where they go, as the options say.
struct RunPlan {
  std::unique_ptr<FrameSource> source;
  std::unique_ptr<FrameSink> sink;
  size_t images = 0;  // known in advance; 0 for a stream
  uint64_t namesBytes = 0;  // what the names of --files-from hold, taken from the budget
};

// The source and sink for the options; false with a usage message when the outputs clash.
bool PlanRun(const Options& options, RunPlan* plan, std::string* error) {
  const PngCompression compression = options.smallFiles ? PngCompression::Small : PngCompression::Fast;
  const std::string& input = options.inputs.front();
  if (options.raw) {
    // Read straight into the host's layout where the results are finished and written in the
    // host's own buffer (FrameRun.cpp), which the raw sink allows unless a canvas is built apart.
    plan->source = std::make_unique<RawFrameSource>(input, *options.raw, options.pixelFormat,
                                                    glow::FinishesInPlace(options.settings));
    plan->sink = std::make_unique<RawFrameSink>();
    return true;
  }
  // A named file of several PNGs back to back is the stream it holds, as it would be on standard input.
  if (options.inputs.size() == 1 &&
      (PngStreamSource::IsStreamInput(input) || PngStreamSource::HoldsSeveralImages(input))) {
    if (!options.output.empty() && !CheckNoInputIsOverwritten(options, {{input, options.output}}, error)) return false;
    plan->source = std::make_unique<PngStreamSource>(input);
    if (options.output == "-") {
      plan->sink = std::make_unique<PngStreamSink>(compression);
    } else if (!options.output.empty()) {
      plan->sink = std::make_unique<PngFilesSink>(std::vector<std::string>{options.output}, compression);
    } else {
      // Standard input's frames are frame-000001.png and on; a named FIFO's or file's take its name.
      const std::string stem = input == "-" ? std::string("frame") : fs::u8path(input).stem().u8string();
      if (!CheckNoNumberedNameIsAnInput(options, options.outputDir, stem, error)) return false;
      plan->sink = std::make_unique<PngFilesSink>(options.outputDir, stem, compression);
    }
    return true;
  }
  std::vector<Job> jobs;
  if (!PlanJobs(options, &jobs, error)) return false;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  for (const Job& job : jobs) {
    inputs.push_back(job.input);
    outputs.push_back(job.output);
  }
  plan->images = jobs.size();
  if (!options.filesFrom.empty()) {
    for (const Job& job : jobs) plan->namesBytes += HeldBytes(job.input.size() + job.output.size());
  }
  plan->source = std::make_unique<PngFilesSource>(std::move(inputs));
  plan->sink = std::make_unique<PngFilesSink>(std::move(outputs), compression);
  return true;
}

bool MakeOutputFolder(const Options& options) {
  if (options.outputDir.empty()) return true;
  const std::error_code status = MakeFolders(options.outputDir);
  if (status || !IsFolder(options.outputDir)) {
    Report(PrintableName(options.outputDir) + ": cannot make the output folder: " +
           (status ? status.message() : std::string("a file of that name is in the way")));
    return false;
  }
  return true;
}

ProgressStyle ProgressStyleFor(const Options& options) {
  if (options.quiet) return ProgressStyle::Off;
  if (StderrIsTerminal()) return ProgressStyle::Terminal;
  return options.progress ? ProgressStyle::Lines : ProgressStyle::Off;
}

// The planned frames rendered under one memory budget and one pool of --jobs threads.
int RenderPlan(const Options& options, const minihost::Host& host, const minihost::EffectSettings& settings,
               RunPlan& plan) {
  // Every temporary file from here on is removed if the run is interrupted.
  InstallInterruptCleanup();
  // --jobs counts threads, not images: the pool runs one frame per thread while the run lasts and
  // lends the idle threads to the rows of the frames still running. The allocator is set before
  // the threads allocate.
  ReturnFreedMemoryPromptly();
  // By default a thread for each CPU the process may run on: its affinity mask, within its
  // control groups' quota.
  minihost::WorkerPool& pool = minihost::WorkerPool::Shared();
  pool.SetThreads(options.jobs != 0 ? options.jobs : minihost::UsableCpus());
  // Every thread started now: the default budget, and what the program itself holds, count their stacks.
  pool.ForEach(pool.threads(), [](size_t) {});
  // The names of --files-from are held to the end: what they hold is no image's.
  const uint64_t whole = options.maxMemory != 0 ? options.maxMemory : DefaultMemoryBudget();
  const uint64_t total = whole - std::min(plan.namesBytes, whole / 2);
  // Headers read at once: one for every 64 of them the budget holds, at most one a thread.
  const uint64_t headerShares = std::clamp<uint64_t>(total / (64 * kHeaderReadingBytes), 1, pool.threads());
  const uint64_t headerBytes = std::min(headerShares * kHeaderReadingBytes, total / 2);
  MemoryBudget headers(headerBytes);
  MemoryBudget images(total - headerBytes);
  const RunBudget budget{images, headers, total};
  Progress progress(ProgressStyleFor(options), plan.images, options.raw ? ProgressUnit::Frames : ProgressUnit::Images,
                    options.progress);
  // The host's recycled blocks are the one memory kept for reuse: paid for from the images'
  // budget, and freed before anyone waits for it.
  images.SetReclaim(minihost::FreeRecycledBlocks);
  minihost::SetRecycledBytesAccount([&images](uint64_t bytes) { return images.TryReserve(bytes); },
                                    [&images](uint64_t bytes) { images.Release(bytes); });
  struct RecycledBlocksLeaveWithTheBudget {
    ~RecycledBlocksLeaveWithTheBudget() {
      minihost::FreeRecycledBlocks();
      minihost::SetRecycledBytesAccount({}, {});
    }
  } recycledBlocksLeave;
  const FrameRunContext context{options, host, settings, progress, budget, *plan.source, *plan.sink};
  const bool succeeded = RunFrames(context);
  progress.Done();
  const int code = succeeded ? kExitSuccess : kExitFailure;
  // Frames on standard output end with its flush; a file's own write already checked its bytes.
  return options.output == "-" ? FinishStandardOutput(code) : code;
}

// The options with the names of --files-from among the inputs, checked as the command line's own:
// -1 with them, else the exit code once the failure is reported. The list may hold half the
// memory budget: the images have the rest.
int AddListedInputs(const Options& options, Options* listed) {
  *listed = options;
  listed->filesFrom.clear();
  const uint64_t budget = options.maxMemory != 0 ? options.maxMemory : DefaultMemoryBudget();
  std::string error;
  switch (ReadInputList(options.filesFrom, options.nullNames, budget / 2, &listed->inputs, &error)) {
    case ListRead::Read: break;
    case ListRead::CannotRead: Report(error); return kExitFailure;
    case ListRead::Refused: return Usage(error);
  }
  // An empty list leaves nothing to do under -d; -o needs its one input.
  if (listed->inputs.empty() && !listed->outputDir.empty()) return kExitSuccess;
  if (!CheckRenderLine(*listed, &error)) return Usage(error);
  return -1;
}

}  // namespace

int RunTool(const Options& given) {
  // The names of --files-from join the inputs before anything is planned.
  Options listed;
  const Options* chosen = &given;
  if (given.action == Action::Render && !given.filesFrom.empty()) {
    const int code = AddListedInputs(given, &listed);
    if (code >= 0) return code;
    chosen = &listed;
  }
  const Options& options = *chosen;
  if (options.action == Action::Help) {
    return PrintHelp(options);
  }
  if (options.action == Action::Version) {
    return PrintAndFinish("outer-glow " OG_VERSION "\n");
  }
  if (options.action == Action::ListColours) {
    std::string names;
    for (size_t i = 0; i < glow::NamedColourCount(); ++i) names += std::string(glow::NamedColourName(i)) + "\n";
    return PrintAndFinish(names);
  }
  RunPlan plan;
  std::string error;
  if (options.action == Action::Render && !PlanRun(options, &plan, &error)) return Usage(error);

  const std::unique_ptr<minihost::OpenedEffect> effect = OpenTheEffect(options, &error);
  if (!effect) {
    Report(error);
    return kExitFailure;
  }
  if (options.action == Action::About || options.action == Action::Describe) {
    return RunPrintingAction(options, *effect, nullptr);
  }
  minihost::EffectSettings settings;
  bool usage = false;
  if (!glow::BindSettings(options.settings, effect->params, &settings, &error, &usage)) {
    if (usage) return Usage(error);
    Report(PrintableName(effect->path) + ": " + error);
    return kExitFailure;
  }
  if (options.action == Action::PrintGeometry) return RunPrintingAction(options, *effect, &settings);
  // Raw frames are all of the size the command line gives: refused before any is read.
  if (options.raw) {
    glow::ResultGeometry rawGeometry;
    const int planned = PlanKnownSize(options, *effect->host, settings, *options.raw, &rawGeometry);
    if (planned >= 0) return planned;
  }
  if (!MakeOutputFolder(options)) return kExitFailure;
  return RenderPlan(options, *effect->host, settings, plan);
}

}  // namespace outerglow
