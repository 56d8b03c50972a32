// Inside the stand-in host: its service functions as the module reaches them through
// the two tables, and the call scope that tells the services without an effectRef
// (handles, texts, strings) which host and which OutputRecord they serve.
#pragma once

#include <string>
#include <vector>

#include "HostState.h"
#include "MiniHost.h"

namespace minihost::detail {

struct CallScope {
  HostState* state;
  velmora::OutputRecord* output;  // whose message bounds formatText and copyText; may be null
  const ProgressFn* progress;     // told iterate's progress; may be null
};

// Makes `scope` the current call on this thread for the object's lifetime.
class ScopedCall {
 public:
  explicit ScopedCall(const CallScope& scope);
  ~ScopedCall();
  ScopedCall(const ScopedCall&) = delete;
  ScopedCall& operator=(const ScopedCall&) = delete;

 private:
  CallScope scope_;
  const CallScope* previous_;
};

// The innermost call on this thread. A service called outside every call has no host to
// answer for it: the process stops with a message.
const CallScope& CurrentCall();

// The tables wired into every InputRecord the host builds.
const velmora::HostCallbacks& CallbackTable();
velmora::UtilityTable* UtilityTablePointer();

// Where registerEffect copies what the module registers.
struct RegistrationSink {
  HostState* state;
  std::vector<Registration>* effects;
};
velmora::RegisterEffectFn RegistrationCallback();

// Each service file fills the slots it provides.
void InstallStringServices(velmora::HostCallbacks& callbacks);
void InstallPixelServices(velmora::UtilityTable& utilities);
void InstallTextServices(velmora::UtilityTable& utilities);

// For the fork handlers (ForkSafety.h): the lock on the modules' string tables held across fork().
void LockStringTablesForFork();
void UnlockStringTablesAfterFork();

// Records a violation and returns false unless `effect` names the current call's host.
bool CheckEffect(const CallScope& call, velmora::EffectRef effect, const char* function);

}  // namespace minihost::detail
