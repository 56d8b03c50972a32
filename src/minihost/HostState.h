// The stand-in host's service state, as tests see it: every fault the module made
// (one line each), handle and string-table accounting; while a test keeps the call log,
// the host functions called in order, the progress each iterate was given, the sizes
// newHandle was asked for and the null arguments of fill and iterate; the string table
// as each open found it, fault injection, the translation table and the reference a
// successful open hands back.
// Reached through Host::state(); every member is safe to call while renders run.
//
// What the services check, each breach recorded as a violation:
//   addParam        effectRef, index -1, a name terminated within its 32 bytes
//   strings         version 0x1023; the table descriptor's namespace "FX", its count of
//                   "key=text" strings whose keys end in their index and the terminator;
//                   getString's index and reference; closing only what is open
//   copy/fill       effectRef, sane buffers, rectangles inside them (else refused with
//                   kRefusedCode; an empty or inverted rectangle is nothing to do)
//   iterate         effectRef, a pixel function, an area inside the buffers; in the copying
//                   form, a pixel function that writes past its output pixel's 4 bytes
//   handles         locking or disposing a handle that is not live, a double dispose,
//                   a block written outside its bounds (guard bytes)
//   formatText      conversions other than "%ld" and "%%"
//   formatText and copyText   a text past the end of OutputRecord.message (never written)
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/HostRecords.h"

namespace minihost {
class HostState;
}

namespace velmora {
// What a host's effectRef names: here, the state of the host driving the effect.
struct EffectInstance {
  minihost::HostState* state;
};
}  // namespace velmora

namespace minihost {

// What the host's services return when they refuse a request that would reach outside
// a buffer or break the calling rules; the refusal is also recorded as a violation.
inline constexpr int32_t kRefusedCode = -1;

// The progress values one iterate call was given.
struct IterateProgress {
  int32_t base;
  int32_t end;
};

// What a failing openStringTable leaves in the caller's reference.
enum class FailedOpenLeaves {
  Descriptor,  // the descriptor's address, untouched (the default)
  Null,        // nothing to close
  LiveTable,   // a table that the caller must still close
};

// What a successful openStringTable leaves in the caller's reference: the reference is the
// service's to choose, null included.
enum class OpenedTableReference {
  Address,  // the open table's address (the default)
  Null,     // null, which getString and closeStringTable then take as that table
};

// The module's string table as one openStringTable found it, before the service wrote to it.
struct StringTableSnapshot {
  std::string nameSpace;
  uint64_t count = 0;
  uint64_t reserved = 0;  // the descriptor's fourth word
  std::vector<std::string> texts;                  // the entries' "key=text" strings, in order
  std::vector<std::array<uint64_t, 3>> hostWords;  // every entry's three host words, the terminator's included
  bool terminatorTextIsNull = false;
};

// How iterate hands the output pixel to the pixel function.
enum class IterateForm {
  InPlace,  // the destination's own 4 bytes (the default)
  // A copy of them, with guard bytes after it, written back after the call: slower, but a
  // function that writes past its pixel is caught (a violation, the band ends with
  // kRefusedCode) where in place it would write its neighbour's bytes unseen.
  Copying,
};

// The pointer arguments of one fill or iterate call that may be null, told apart from a
// rectangle or buffer that covers the whole destination.
struct PixelCallArguments {
  std::string function;   // "fill" or "iterate"
  bool nullColour = false;  // fill
  bool nullRect = false;    // fill's rectangle, iterate's area
  bool nullSource = false;  // iterate
};

class HostState {
 public:
  HostState();
  ~HostState();  // frees whatever the module left live: handles and string tables
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  // ---- For tests -------------------------------------------------------------------
  std::vector<std::string> violations() const;
  void ClearViolations();

  size_t liveHandles() const;
  size_t liveStringTables() const;

  // Whether the calls are logged: the call log, the iterate progress, the handle sizes and the
  // pixel-call arguments below grow with every call, so they are kept only while a test asks
  // for them (off by default: a long batch keeps nothing). Turning it off clears them.
  void KeepCallLog(bool keep);

  // Host function names in call order: addParam, openStringTable, getString,
  // closeStringTable, copy, fill, iterate, newHandle, lockHandle, disposeHandle,
  // formatText, copyText, registerEffect.
  std::vector<std::string> calls() const;
  size_t callCount(const std::string& function) const;
  void ClearCalls();  // the iterate progress, handle sizes and pixel-call arguments too

  std::vector<IterateProgress> iterateProgress() const;
  std::vector<uint64_t> newHandleSizes() const;  // every size newHandle was asked for, in order
  std::vector<PixelCallArguments> pixelCallArguments() const;  // every fill and iterate, in order
  // What the module's table held at each openStringTable, in order.
  std::vector<StringTableSnapshot> openedTables() const;
  std::vector<velmora::ParamRecord> addedParams() const;  // what addParam received, in order
  void ClearAddedParams();

  // The k-th newHandle from now returns null (1: the next one); 0 disarms.
  void FailNewHandle(int32_t k);
  // The nth call of `function` from now returns `code` (0: every call). Functions:
  // addParam, openStringTable, copy, fill, iterate, registerEffect.
  void FailCall(const std::string& function, int32_t code, int32_t nth = 1);
  void SetFailedOpenLeaves(FailedOpenLeaves leaves);
  // From the next openStringTable on (not a fault: ClearFaults leaves it).
  void SetOpenedTableReference(OpenedTableReference reference);
  void ClearFaults();

  // From the next iterate on (not a fault: ClearFaults leaves it).
  void SetIterateForm(IterateForm form);
  IterateForm iterateForm() const;

  // Key to text; the string service answers with these from the next openStringTable on.
  void SetTranslations(std::map<std::string, std::string> keyToText);

  velmora::EffectRef effectRef() { return &instance_; }

  // ---- For the fork handlers (ForkSafety.h) -----------------------------------------
  // Every live host's lock held across fork(), then released (in the child by the thread that
  // forked, the only one there).
  static void LockEveryHostForFork();
  static void UnlockEveryHostAfterFork();

  // ---- For the host's own service functions ----------------------------------------
  void RecordCall(const char* function);
  void RecordViolation(std::string line);
  // The code an armed fault makes this call of `function` return, else 0.
  int32_t InjectedFailure(const char* function);
  void RecordAddedParam(const velmora::ParamRecord& param);
  void RecordIterate(IterateProgress progress);
  void RecordPixelCallArguments(PixelCallArguments arguments);
  void RecordOpenedTable(StringTableSnapshot snapshot);

  velmora::Handle NewHandle(uint64_t size);
  // The memory a handle of `size` bytes takes, its guards included (at most SIZE_MAX: a larger
  // one is refused anyway).
  static size_t HandleBlockBytes(uint64_t size);
  void* LockHandle(velmora::Handle handle);
  void DisposeHandle(velmora::Handle handle);

  std::map<std::string, std::string> translations() const;
  FailedOpenLeaves failedOpenLeaves() const;
  // A string table, and the reference handed out for it: its address, or null under
  // OpenedTableReference::Null (while one table opened so is open, the next is refused).
  velmora::StringTableRef AddStringTable(std::vector<std::string> texts);
  velmora::StringTableRef OpenedReference(velmora::StringTableRef table);
  // The text at `index` of an open table, or null when `table` is not open or `index` is out of range.
  const char* StringTableText(velmora::StringTableRef table, int32_t index) const;
  bool CloseStringTable(velmora::StringTableRef table);
  // A descriptor that a failed openStringTable left in its caller's reference, which the
  // caller is entitled to hand to closeStringTable once.
  void RememberFailedOpen(velmora::StringTableRef descriptor);
  bool ForgetFailedOpen(velmora::StringTableRef descriptor);

 private:
  struct HandleBlock;
  struct FailRule {
    int32_t code;
    int32_t countdown;  // calls until it fires; 0 fires on every call
  };

  // Both with mutex_ held.
  bool WasDisposed(velmora::Handle handle) const;
  void CheckGuards(const HandleBlock& block, const char* when);

  mutable std::mutex mutex_;
  velmora::EffectInstance instance_{this};
  bool keepCallLog_ = false;
  std::vector<std::string> violations_;
  std::vector<std::string> calls_;
  std::vector<IterateProgress> iterateProgress_;
  std::vector<uint64_t> newHandleSizes_;
  std::vector<PixelCallArguments> pixelCallArguments_;
  std::vector<StringTableSnapshot> openedTables_;
  std::vector<velmora::ParamRecord> addedParams_;

  std::unordered_map<velmora::Handle, std::unique_ptr<HandleBlock>> liveHandles_;
  // Disposed handles' slots, kept a while so that a second dispose is recognised as one.
  std::deque<std::unique_ptr<void*>> retiredSlots_;
  uint64_t newHandleCalls_ = 0;
  uint64_t failNewHandleAt_ = 0;  // 0: never

  std::map<std::string, FailRule> failRules_;
  FailedOpenLeaves failedOpenLeaves_ = FailedOpenLeaves::Descriptor;
  OpenedTableReference openedTableReference_ = OpenedTableReference::Address;
  IterateForm iterateForm_ = IterateForm::InPlace;
  std::vector<std::string>* nullReferenceTable_ = nullptr;  // the open table null stands for
  std::map<std::string, std::string> translations_;
  std::vector<std::unique_ptr<std::vector<std::string>>> stringTables_;
  std::vector<velmora::StringTableRef> failedOpens_;
};

}  // namespace minihost
