// The outer-glow tool's run: load the module, set it up once, render every input.
#pragma once

#include <string>

#include "options/Options.h"

namespace outerglow {

// Carries out parsed options; returns the process exit code (see ExitCode).
int RunTool(const Options& options);

// "outer-glow: TEXT" on standard error, as its reader shows text (see WriteText).
void Report(const std::string& text);

// Reports a usage error and where help is; returns kExitUsage.
int Usage(const std::string& message);

}  // namespace outerglow
