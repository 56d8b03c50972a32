// What the table of files in flight (InterruptCleanup.cpp) and each system's signal handling
// (InterruptCleanupPosix.cpp, InterruptCleanupWindows.cpp) give each other.
#pragma once

namespace outerglow::interrupt_table {

// Every job has at most one temporary file at a time and --jobs stops at 1024.
inline constexpr int kSlots = 1024;
// A name or path the system accepts fits, with its terminating zero (PATH_MAX on Linux).
inline constexpr int kPathCapacity = 4096;

// Called by a handler: marks the run as ending, waits out every file being created or placed, and
// removes every created one. Async-signal-safe.
void RemoveEveryArmedFile();

// Each system's removal of one file: `name` in the open folder `folder`, or a path from the working
// folder when `folder` is InFlightFile::kWorkingFolder. Async-signal-safe.
void RemoveTemporaryFile(int folder, const char* name);

// Each system's handlers, installed once.
void InstallHandlers();

// Never returns: the handler is ending the process.
[[noreturn]] void WaitForTheEnd();

}  // namespace outerglow::interrupt_table
