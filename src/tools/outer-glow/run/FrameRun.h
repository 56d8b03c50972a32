// The run's frames: each worker thread takes the next frame from the source, renders it through
// the host, finishes it (composite, canvas, background) and hands it to the sink, until the
// source has no frame left. Frames overlap on as many threads as --jobs and the budget allow.
#pragma once

#include "frames/FrameSink.h"
#include "frames/FrameSource.h"
#include "memory/BudgetAdmission.h"
#include "MiniHost.h"
#include "options/Options.h"
#include "report/Progress.h"

namespace outerglow {

struct FrameRunContext {
  const Options& options;
  const minihost::Host& host;
  const minihost::EffectSettings& settings;
  Progress& progress;
  const RunBudget& budget;
  FrameSource& source;
  FrameSink& sink;
};

// Every frame of the source into the sink, on the shared worker pool. False when any frame failed
// (each failure reported as it happens); a stream's frames stop at its first failure.
bool RunFrames(const FrameRunContext& context);

}  // namespace outerglow
