// The outer-glow tool's run: load the module, set it up once, render every input.
#pragma once

#include "Options.h"

namespace outerglow {

// Carries out parsed options; returns the process exit code (see ExitCode).
int RunTool(const Options& options);

}  // namespace outerglow
