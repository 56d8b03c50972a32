// The effect module as the harnesses that drive it see it: loaded once per process from the path
// the build gives, registered and set up by one stand-in host, whose strict services record every
// out-of-bounds or malformed call. A harness checks the record after each input.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "HostState.h"
#include "MiniHost.h"
#include "OpenEffect.h"

namespace fuzz {

class FuzzHost {
 public:
  // The one host of this process, set up on first use.
  static FuzzHost& Get() {
    static FuzzHost host;
    return host;
  }

  minihost::Host& host() { return *effect_->host; }
  minihost::HostState& state() { return effect_->host->state(); }

  // Every violation the host recorded stops the run; then the log is cleared for the next input,
  // so that the call log does not grow over millions of runs.
  void CheckAndClear(const std::string& what) {
    const std::vector<std::string> violations = state().violations();
    std::string lines;
    for (const std::string& line : violations) lines += "\n  host: " + line;
    Check(violations.empty(), what + ": the host recorded a violation" + lines);
    Check(state().liveHandles() == globalHandles_, what + ": a handle was left live");
    state().ClearFaults();
    state().ClearCalls();
  }

 private:
  FuzzHost() {
    std::string error;
    effect_ = minihost::OpenEffect(OG_MODULE_PATH, &error);
    Check(effect_ != nullptr, error);
    globalHandles_ = state().liveHandles();
    CheckAndClear("setting up");
  }

  std::unique_ptr<minihost::OpenedEffect> effect_;
  size_t globalHandles_ = 0;
};

}  // namespace fuzz
