// What the tool says on standard error: one message line, and its usage errors.
#pragma once

#include <string>

namespace outerglow {

enum ExitCode : int { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

// "outer-glow: TEXT" on standard error, as its reader shows text (see WriteText); nothing once an
// interrupt has begun the cleanup, as the process is ending.
void Report(const std::string& text);

// Reports a usage error and where help is; returns kExitUsage.
int Usage(const std::string& message);

}  // namespace outerglow
