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

namespace fuzz {

class FuzzHost {
 public:
  // The one host of this process, set up on first use.
  static FuzzHost& Get() {
    static FuzzHost host;
    return host;
  }

  minihost::Host& host() { return *host_; }
  minihost::HostState& state() { return host_->state(); }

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
    module_ = minihost::Module::Load(OG_MODULE_PATH, &error);
    Check(module_ != nullptr, error);
    host_ = std::make_unique<minihost::Host>(*module_);
    std::vector<minihost::Registration> effects;
    Check(host_->Register(&effects) == 0, "registration failed");
    Check(host_->GlobalSetup() == 0, "global setup failed");
    std::vector<velmora::ParamRecord> params;
    Check(host_->ParamSetup(&params) == 0, "parameter setup failed");
    globalHandles_ = state().liveHandles();
    CheckAndClear("setting up");
  }
  ~FuzzHost() {
    host_.reset();  // releases the global block while the module is still loaded
    module_.reset();
  }

  std::unique_ptr<minihost::Module> module_;
  std::unique_ptr<minihost::Host> host_;
  size_t globalHandles_ = 0;
};

}  // namespace fuzz
