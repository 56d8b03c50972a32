// The outer-glow tool's run: open the module once, carry out a printing action or render every input.
#pragma once

#include <string>

#include "options/Options.h"

namespace outerglow {

// Carries out parsed options; returns the process exit code (see ExitCode).
int RunTool(const Options& options);

}  // namespace outerglow
