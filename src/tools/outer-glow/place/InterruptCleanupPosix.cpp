// POSIX signals: every signal that would end the process removes the files in flight first, then
// ends it as that signal would have; SIGPIPE and SIGXFSZ become write errors.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "place/InterruptCleanup.h"
#include "place/InterruptTable.h"

namespace outerglow {
namespace interrupt_table {
namespace {

// The signals whose default action ends the process without a fault behind them. SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, SIGTRAP and SIGSYS are left to their default (and to the sanitizers, which
// report through them): a crash loses at most a named fallback temporary, never an unnamed one.
constexpr int kFixedEndings[] = {
    SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The fixed signals and every real-time one (whose default action ends the process too).
sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signalNumber : kFixedEndings) sigaddset(&signals, signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) sigaddset(&signals, signalNumber);
  return signals;
}

extern "C" void OnEndingSignal(int signalNumber) {
  RemoveEveryArmedFile();
  // Both are async-signal-safe: the default action, then the signal again, ends the process with
  // the status a caller expects from this signal (it is delivered once this handler returns).
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// A write past a reader that has gone, or past RLIMIT_FSIZE, then fails with EPIPE or EFBIG.
void IgnoreWriteSignals() {
  for (const int signalNumber : {SIGPIPE, SIGXFSZ}) signal(signalNumber, SIG_IGN);
}

}  // namespace

void RemoveTemporaryFile(int folder, const char* name) {
  unlinkat(folder == InFlightFile::kWorkingFolder ? AT_FDCWD : folder, name, 0);
}

void InstallHandlers() {
  IgnoreWriteSignals();
  const sigset_t endings = EndingSignals();
  for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
    if (sigismember(&endings, signalNumber) != 1) continue;
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    // Hold the other endings while one is handled, so two handlers never race over the table.
    action.sa_mask = endings;
    sigaction(signalNumber, &action, nullptr);
  }
}

void WaitForTheEnd() {
  for (;;) pause();
}

}  // namespace interrupt_table

static_assert(sizeof(sigset_t) <= 256 && alignof(sigset_t) <= alignof(std::max_align_t),
              "InterruptsHeld keeps the previous mask in its 256 aligned bytes");

InterruptsHeld::InterruptsHeld() : previous_{} {
  const sigset_t held = interrupt_table::EndingSignals();
  pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(previous_));
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous_), nullptr); }

}  // namespace outerglow
