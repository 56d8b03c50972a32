// The host's function tables, the per-thread call scope, and the services that are
// pure bookkeeping: addParam, the three handle functions and the registration callback.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Services.h"

namespace minihost::detail {
namespace {

// Provides the function tables through which a module calls the host, and ties such a call to the
// host state it belongs to. A ScopedCall sets this pointer for its own thread, and the table
// functions here reach their HostState through CurrentCall, which aborts on a thread without a
// scope. RegisterEffect takes its state from the token instead.
thread_local const CallScope* gCurrentCall = nullptr;

int32_t AddParam(velmora::EffectRef effect, int32_t index, const velmora::ParamRecord* param) {
  const CallScope& call = CurrentCall();
  call.state->RecordCall("addParam");
  // The call is already recorded, so one made to fail still shows among the calls but adds no
  // parameter.
  if (const int32_t code = call.state->InjectedFailure("addParam")) return code;
  if (!CheckEffect(call, effect, "addParam")) return kRefusedCode;
  if (param == nullptr) {
    call.state->RecordViolation("addParam: no parameter record");
    return kRefusedCode;
  }
  if (index != velmora::kAppendParamIndex) {
    call.state->RecordViolation("addParam: index " + std::to_string(index) + " instead of -1 (append)");
    return kRefusedCode;
  }
  // Recorded but not refused: the parameter is still added and the call returns Success.
  if (std::memchr(param->name, '\0', sizeof param->name) == nullptr) {
    call.state->RecordViolation("addParam: the name has no terminating zero within its 32 bytes");
  }
  call.state->RecordAddedParam(*param);
  return velmora::Success;
}

velmora::Handle NewHandle(uint64_t size) {
  const CallScope& call = CurrentCall();
  call.state->RecordCall("newHandle");
  return call.state->NewHandle(size);
}

void* LockHandle(velmora::Handle handle) {
  const CallScope& call = CurrentCall();
  call.state->RecordCall("lockHandle");
  return call.state->LockHandle(handle);
}

void DisposeHandle(velmora::Handle handle) {
  const CallScope& call = CurrentCall();
  call.state->RecordCall("disposeHandle");
  call.state->DisposeHandle(handle);
}

std::string CopiedText(HostState& state, const char* text, const char* field) {
  // A null text is noted and becomes an empty string, so the registration still goes through.
  if (text != nullptr) return text;
  state.RecordViolation(std::string("registerEffect: no ") + field + " text");
  return std::string();
}

int32_t RegisterEffect(void* hostToken, const char* name, const char* matchName, const char* category,
                       const char* entryPoint, uint32_t kind, int32_t interfaceVersion, int32_t interfaceSubversion,
                       uint32_t reserved) {
  // The token must point to a RegistrationSink, as the cast is unchecked. No ScopedCall is needed
  // on this thread.
  auto* sink = static_cast<RegistrationSink*>(hostToken);
  HostState& state = *sink->state;
  state.RecordCall("registerEffect");
  if (const int32_t code = state.InjectedFailure("registerEffect")) return code;
  Registration effect;
  effect.name = CopiedText(state, name, "name");
  effect.matchName = CopiedText(state, matchName, "matchName");
  effect.category = CopiedText(state, category, "category");
  effect.entryPoint = CopiedText(state, entryPoint, "entryPoint");
  effect.kind = kind;
  effect.interfaceVersion = interfaceVersion;
  effect.interfaceSubversion = interfaceSubversion;
  effect.reserved = reserved;
  sink->effects->push_back(std::move(effect));
  return velmora::Success;
}

struct Tables {
  velmora::HostCallbacks callbacks{};
  velmora::UtilityTable utilities{};

  Tables() {
    callbacks.addParam = AddParam;
    InstallStringServices(callbacks);
    utilities.newHandle = NewHandle;
    utilities.lockHandle = LockHandle;
    utilities.disposeHandle = DisposeHandle;
    InstallPixelServices(utilities);
    InstallTextServices(utilities);
  }
};

Tables& TheTables() {
  // Built once, on first use, even when threads arrive together; every caller shares this one pair
  // of tables.
  static Tables tables;
  return tables;
}

}  // namespace

// Scopes nest: opening B inside A moves the pointer from A to B, and closing B puts A back. Close
// them in reverse order on the thread that opened them, since the pointer is per thread.
ScopedCall::ScopedCall(const CallScope& scope) : scope_(scope), previous_(gCurrentCall) { gCurrentCall = &scope_; }

ScopedCall::~ScopedCall() { gCurrentCall = previous_; }

const CallScope& CurrentCall() {
  // Without a scope there is no HostState to record a violation in, so the process stops here.
  if (gCurrentCall == nullptr) {
    std::fputs("minihost: a host service was called outside every host call\n", stderr);
    std::abort();
  }
  return *gCurrentCall;
}

const velmora::HostCallbacks& CallbackTable() { return TheTables().callbacks; }

velmora::UtilityTable* UtilityTablePointer() { return &TheTables().utilities; }

velmora::RegisterEffectFn RegistrationCallback() { return RegisterEffect; }

bool CheckEffect(const CallScope& call, velmora::EffectRef effect, const char* function) {
  if (effect == call.state->effectRef()) return true;
  call.state->RecordViolation(std::string(function) + ": the effectRef is not this host's");
  return false;
}

}  // namespace minihost::detail
