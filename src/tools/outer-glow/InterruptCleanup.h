// Temporary files in flight, removed when the process is interrupted (SIGINT, SIGTERM, SIGHUP, or a
// console's Ctrl+C, Ctrl+Break or close on Windows) so that no half-written file outlives the run.
//
// The table is fixed in size and lives for the whole process: the POSIX handler may only do
// async-signal-safe work, so it walks plain storage, unlinks, restores the default action and
// re-raises the signal, and the process ends with the signal's own status.
#pragma once

#include <cstddef>
#include <string>

namespace outerglow {

// Installs the handlers once; later calls do nothing. A signal that was ignored when the tool
// started (nohup, a background job) stays ignored.
void InstallInterruptCleanup();

// Holds SIGINT, SIGTERM and SIGHUP back from the calling thread while it lives, so that a file
// it creates is in the table before an interrupt can reach this thread. Nothing on Windows, whose
// console handler runs on a thread of its own.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  alignas(alignof(std::max_align_t)) unsigned char previous_[256];  // the mask before: a sigset_t on POSIX
};

// One temporary file's path in the table, from just before the file is created until it has been
// renamed or removed. Use it inside InterruptsHeld:
//   InFlightFile entry(path);               // announced: an interrupt now waits for the outcome
//   if (entry.interrupted()) stop;          // the run is ending: create nothing
//   create the file; on success entry.Created(), else let the entry go
// An interrupt removes a file only once it was Created: never a file of the same name that someone
// else made, and never too early for a file this thread is creating.
class InFlightFile {
 public:
  explicit InFlightFile(const std::string& path);
  ~InFlightFile();
  InFlightFile(const InFlightFile&) = delete;
  InFlightFile& operator=(const InFlightFile&) = delete;

  // True when an interrupt has begun the cleanup: the file must not be created.
  bool interrupted() const;
  // The file exists now.
  void Created();

  // False when the table was full or the path too long for it: the file is then not removed on an
  // interrupt (more files in flight than jobs can have at once, or a path the system would refuse).
  bool tracked() const { return slot_ != kNoSlot; }

 private:
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  size_t slot_ = kNoSlot;
};

}  // namespace outerglow
