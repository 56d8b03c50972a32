// Temporary files in flight, removed when the process is ended by a signal (on Windows, a console's
// Ctrl+C, Ctrl+Break or close) so that no half-written file outlives the run.
//
// On Linux most outputs are written to an unnamed file that the kernel removes on any death, and
// only the few system calls that give it a name pass through this table; a folder that takes no
// unnamed file gets a named one that is in the table for its whole life. The table is fixed in size
// and lives for the whole process: the POSIX handler may only do async-signal-safe work, so it walks
// plain storage, unlinks, restores the default action and re-raises the signal, and the process
// ends with the signal's own status. InterruptCleanup.cpp holds the table; InterruptCleanupPosix.cpp
// and InterruptCleanupWindows.cpp catch the signals and remove a file.
#pragma once

#include <cstddef>
#include <string>

namespace outerglow {

// Installs the handlers once; later calls do nothing. Every signal whose default action ends the
// process is caught, except the faults a crash raises (a crash leaves at most the named fallback
// temporaries). A signal that was ignored when the tool started (nohup, a background job) stays
// ignored. SIGPIPE and SIGXFSZ are ignored: a reader gone or a file-size limit then fails that one
// write with EPIPE or EFBIG, which the caller reports, instead of killing the whole batch.
void InstallInterruptCleanup();

// True once a signal has begun the cleanup: the process is ending and says nothing more.
bool InterruptHasBegun();

// Holds the handled signals back from the calling thread while it lives, so that a file it creates
// is in the table before a signal can reach this thread, and so that the handler, which waits for
// this thread's outcome, never runs on it. Nothing on Windows, whose console handler runs on a
// thread of its own.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  alignas(alignof(std::max_align_t)) unsigned char previous_[256];  // the mask before: a sigset_t on POSIX
};

// One temporary file in the table, from just before the file is created (or named) until it has been
// renamed or removed. Use it inside InterruptsHeld:
//   InFlightFile entry(folder, name);       // announced: a signal now waits for the outcome
//   if (entry.interrupted()) stop;          // the run is ending: create nothing
//   create the file; on success entry.Created(), else let the entry go
//   ... write ...
//   inside InterruptsHeld again: if (!entry.BeginPlacing()) stop; rename it; let the entry go
// A signal removes a file only once it was Created: never a file of the same name that someone else
// made, and never too early for a file this thread is creating; while a file is being created or
// placed the handler waits, so a rename is never cut in half by the cleanup.
class InFlightFile {
 public:
  // The file `name` in the open folder `folder` (a descriptor on POSIX, so that the removal follows
  // the folder wherever it is moved; unused on Windows, where `name` is a whole path).
  InFlightFile(int folder, const std::string& name);
  // A path from the working folder.
  explicit InFlightFile(const std::string& path) : InFlightFile(kWorkingFolder, path) {}
  // A file the handler has claimed is its to remove: the process is ending, and this thread waits
  // for that rather than close the folder the handler is using.
  ~InFlightFile();
  InFlightFile(const InFlightFile&) = delete;
  InFlightFile& operator=(const InFlightFile&) = delete;

  // The folder value that means "the working folder".
  static constexpr int kWorkingFolder = -1;

  // True when a signal has begun the cleanup: the file must not be created.
  bool interrupted() const;
  // The file exists now.
  void Created();
  // The created file is about to be renamed into place: the handler waits for the outcome from now
  // on. False when a signal came first; the file is then the handler's to remove.
  bool BeginPlacing();

 private:
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  size_t slot_ = kNoSlot;
};

}  // namespace outerglow
