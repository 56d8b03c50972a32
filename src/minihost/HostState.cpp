// Bookkeeping behind the host's services: the call log, violations, handles with
// guard bytes, string tables and the armed faults, all under one mutex.
#include "HostState.h"

#include "BlockRecycler.h"
#include "ForkSafety.h"
#include "PixelRows.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>

namespace minihost {
namespace {

// Bytes on each side of a handle's block that the module must leave alone.
constexpr size_t kHandleGuardBytes = 32;
// Differs from kFreshBlockByte, so fresh block bytes copied past the end still change a guard.
constexpr uint8_t kHandleGuardByte = 0xE7;
// A fresh block holds this, not zeros: a module must not rely on cleared memory.
constexpr uint8_t kFreshBlockByte = 0xCD;
// How many disposed handles stay recognisable as such.
constexpr size_t kRetiredSlotLimit = 4096;

// The names FailCall accepts. Handle allocation is not among them because FailNewHandle arms it by
// a count of its own.
const char* const kFaultableFunctions[] = {"addParam", "openStringTable", "copy", "fill", "iterate",
                                           "registerEffect"};

// The hosts alive, whose locks the fork handlers hold. Never destroyed: a host may outlive the
// process's other statics.
struct LiveHosts {
  // Guards the set below. Where both are needed it is taken before any host's mutex_; the opposite
  // order could deadlock with a fork.
  std::mutex mutex;
  std::set<HostState*> hosts;
};

// Built on first use, which the language makes safe between threads, so a host constructed during
// static initialisation finds it ready.
LiveHosts& TheLiveHosts() {
  static LiveHosts* const live = new LiveHosts;
  return *live;
}

}  // namespace

// A handle is the address of the slot, not of the pixels or bytes it leads to. The slot is a
// separate allocation so that it can outlive the block: DisposeHandle frees the storage but keeps
// the slot to recognise the old handle.
struct HostState::HandleBlock {
  std::unique_ptr<void*> slot;  // the handle points here; the slot holds the block's address
  RecycledBlock storage;
  uint64_t size;
};

HostState::HostState() {
  InstallForkHandlers();
  LiveHosts& live = TheLiveHosts();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.hosts.insert(this);
}

// Leaves the set before the members go, so a fork cannot lock a destroyed mutex. While a fork
// holds the set's lock, destruction waits here.
HostState::~HostState() {
  LiveHosts& live = TheLiveHosts();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.hosts.erase(this);
}

// A forked child has only the forking thread, so a mutex held by another thread at that moment
// would stay locked in it for good. Holding all of them across the fork prevents that. The set's
// own lock comes first and stays held, so no host can join or leave until
// UnlockEveryHostAfterFork.
void HostState::LockEveryHostForFork() {
  LiveHosts& live = TheLiveHosts();
  live.mutex.lock();
  for (HostState* host : live.hosts) host->mutex_.lock();
}

// Walks the same set that was locked, since its mutex is still held, and releases that mutex last.
void HostState::UnlockEveryHostAfterFork() {
  LiveHosts& live = TheLiveHosts();
  for (HostState* host : live.hosts) host->mutex_.unlock();
  live.mutex.unlock();
}

// Returns a copy made under the lock, as the other list getters do, so a caller can walk it while
// other threads go on recording.
std::vector<std::string> HostState::violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return violations_;
}

void HostState::ClearViolations() {
  std::lock_guard<std::mutex> lock(mutex_);
  violations_.clear();
}

size_t HostState::liveHandles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return liveHandles_.size();
}

size_t HostState::liveStringTables() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stringTables_.size();
}

// The inner scope releases mutex_ before ClearCalls takes it again; the mutex is not recursive, so
// holding it would deadlock. Switching the log off also discards what it held.
void HostState::KeepCallLog(bool keep) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keepCallLog_ = keep;
  }
  if (!keep) ClearCalls();
}

std::vector<std::string> HostState::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

size_t HostState::callCount(const std::string& function) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), function));
}

// Empties what keepCallLog_ governs. Violations, added parameters and opened tables stay, and so
// does the NewHandle count, so an armed handle failure still strikes at the same request.
void HostState::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
  iterateProgress_.clear();
  newHandleSizes_.clear();
  pixelCallArguments_.clear();
}

std::vector<IterateProgress> HostState::iterateProgress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return iterateProgress_;
}

std::vector<uint64_t> HostState::newHandleSizes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return newHandleSizes_;
}

std::vector<PixelCallArguments> HostState::pixelCallArguments() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pixelCallArguments_;
}

std::vector<StringTableSnapshot> HostState::openedTables() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openedTables_;
}

std::vector<velmora::ParamRecord> HostState::addedParams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return addedParams_;
}

void HostState::ClearAddedParams() {
  std::lock_guard<std::mutex> lock(mutex_);
  addedParams_.clear();
}

// Stores the absolute number of the request that fails: after 5 requests, k = 2 stores 7, so the
// sixth succeeds and the seventh fails. Zero or less disarms, because the count is raised before
// it is compared and so does not match 0.
void HostState::FailNewHandle(int32_t k) {
  std::lock_guard<std::mutex> lock(mutex_);
  failNewHandleAt_ = k > 0 ? newHandleCalls_ + static_cast<uint64_t>(k) : 0;
}

// An nth of 1 or more fails that one call from now on; 0 or less fails each call until
// ClearFaults. An unknown name throws, so a misspelt fault cannot pass unnoticed.
void HostState::FailCall(const std::string& function, int32_t code, int32_t nth) {
  if (std::find(std::begin(kFaultableFunctions), std::end(kFaultableFunctions), function) ==
      std::end(kFaultableFunctions)) {
    throw std::invalid_argument("no fault can be injected into host function " + function);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Arming a function again replaces its earlier rule and restarts its countdown.
  failRules_[function] = FailRule{code, std::max(nth, 0)};
}

void HostState::SetFailedOpenLeaves(FailedOpenLeaves leaves) {
  std::lock_guard<std::mutex> lock(mutex_);
  failedOpenLeaves_ = leaves;
}

void HostState::SetOpenedTableReference(OpenedTableReference reference) {
  std::lock_guard<std::mutex> lock(mutex_);
  openedTableReference_ = reference;
}

void HostState::SetIterateForm(IterateForm form) {
  std::lock_guard<std::mutex> lock(mutex_);
  iterateForm_ = form;
}

IterateForm HostState::iterateForm() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return iterateForm_;
}

// The iterate form and the way opened tables are named are kept: they are host variants, not
// faults.
void HostState::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  failRules_.clear();
  failNewHandleAt_ = 0;
  failedOpenLeaves_ = FailedOpenLeaves::Descriptor;
}

void HostState::SetTranslations(std::map<std::string, std::string> keyToText) {
  std::lock_guard<std::mutex> lock(mutex_);
  translations_ = std::move(keyToText);
}

void HostState::RecordCall(const char* function) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (keepCallLog_) calls_.emplace_back(function);
}

void HostState::RecordViolation(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  violations_.push_back(std::move(line));
}

// Returns 0 for no fault, else the code to fail with. With nth 3 the countdown goes 3, 2, 1 over
// two passing calls, and the third call reaches 0 and gets the code.
int32_t HostState::InjectedFailure(const char* function) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto rule = failRules_.find(function);
  if (rule == failRules_.end()) return 0;
  if (rule->second.countdown == 0) return rule->second.code;
  if (--rule->second.countdown > 0) return 0;
  const int32_t code = rule->second.code;
  // The spent rule must go: left at countdown 0 it would fail each later call too.
  failRules_.erase(rule);
  return code;
}

// Kept even when the call log is off, as are opened tables and violations.
void HostState::RecordAddedParam(const velmora::ParamRecord& param) {
  std::lock_guard<std::mutex> lock(mutex_);
  addedParams_.push_back(param);
}

void HostState::RecordIterate(IterateProgress progress) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (keepCallLog_) iterateProgress_.push_back(progress);
}

void HostState::RecordPixelCallArguments(PixelCallArguments arguments) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (keepCallLog_) pixelCallArguments_.push_back(std::move(arguments));
}

void HostState::RecordOpenedTable(StringTableSnapshot snapshot) {
  std::lock_guard<std::mutex> lock(mutex_);
  openedTables_.push_back(std::move(snapshot));
}

// Saturates at SIZE_MAX instead of wrapping to a small number; a size of 100 gives 32 + 100 + 32 =
// 164.
size_t HostState::HandleBlockBytes(uint64_t size) {
  return size > SIZE_MAX - 2 * kHandleGuardBytes ? SIZE_MAX : static_cast<size_t>(size) + 2 * kHandleGuardBytes;
}

// Null stands for failure, whether injected, oversized or out of memory. The lock is held for the
// bookkeeping at both ends but not for the allocation between them.
velmora::Handle HostState::NewHandle(uint64_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before any outcome is known, so failed requests also advance the number that
    // FailNewHandle refers to.
    ++newHandleCalls_;
    if (keepCallLog_) newHandleSizes_.push_back(size);
    if (newHandleCalls_ == failNewHandleAt_) {
      failNewHandleAt_ = 0;
      return nullptr;
    }
    // A size that the guards would carry past the address space is one the machine cannot give.
    if (size > SIZE_MAX - 2 * kHandleGuardBytes) return nullptr;
  }
  // Taken and filled without the lock, so that renders on other threads go on meanwhile.
  auto block = std::make_unique<HandleBlock>();
  const size_t total = HandleBlockBytes(size);
  uint8_t* first = nullptr;
  try {
    block->storage = RecycledBlock(total);
    block->size = size;
    first = block->storage.data() + kHandleGuardBytes;
    std::memset(block->storage.data(), kHandleGuardByte, kHandleGuardBytes);
    detail::SetBytes(first, static_cast<size_t>(size), kFreshBlockByte);
    std::memset(first + size, kHandleGuardByte, kHandleGuardBytes);
  } catch (const std::exception&) {
    return nullptr;  // no memory for the block, or none to share its filling out
  }
  // The slot's address is fixed here, so moving the block's owner into the map leaves the handle
  // valid.
  block->slot = std::make_unique<void*>(first);
  velmora::Handle handle = block->slot.get();
  // The block becomes visible to other threads only now, with its guards and size complete.
  std::lock_guard<std::mutex> lock(mutex_);
  liveHandles_.emplace(handle, std::move(block));
  return handle;
}

// The handle is looked up by address before it is dereferenced, so a stale or invented one gives a
// violation and null instead of a read through a bad pointer.
void* HostState::LockHandle(velmora::Handle handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto live = liveHandles_.find(handle);
  if (live != liveHandles_.end()) return *handle;
  violations_.push_back(WasDisposed(handle) ? "lockHandle: the handle was already disposed"
                                             : "lockHandle: unknown handle");
  return nullptr;
}

// The order matters: the guards are checked while the storage exists, the slot is moved out, and
// only then does erasing the entry free the block. An unknown or repeated handle is recorded and
// otherwise ignored.
void HostState::DisposeHandle(velmora::Handle handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto live = liveHandles_.find(handle);
  if (live == liveHandles_.end()) {
    violations_.push_back(WasDisposed(handle) ? "disposeHandle: the handle was disposed twice"
                                               : "disposeHandle: unknown handle");
    return;
  }
  CheckGuards(*live->second, "disposeHandle");
  *live->second->slot = nullptr;
  // While the slot is kept its address cannot be handed out again, so a second disposal is not
  // mistaken for one of a newer handle.
  retiredSlots_.push_back(std::move(live->second->slot));
  // The 4097th disposal frees the oldest slot; that handle is no longer recognised as disposed.
  if (retiredSlots_.size() > kRetiredSlotLimit) retiredSlots_.pop_front();
  liveHandles_.erase(live);
}

// Compares addresses without reading through the handle. The caller must hold mutex_.
bool HostState::WasDisposed(velmora::Handle handle) const {
  return std::any_of(retiredSlots_.begin(), retiredSlots_.end(),
                     [handle](const std::unique_ptr<void*>& slot) { return slot.get() == handle; });
}

// Called with mutex_ held, so it appends to violations_ directly; RecordViolation would lock again
// and deadlock. It reports damage but does not repair it.
void HostState::CheckGuards(const HandleBlock& block, const char* when) {
  const uint8_t* before = block.storage.data();
  // For a block of 100 bytes the guards are bytes 0 to 31 and 132 to 163 of the storage.
  const uint8_t* after = before + kHandleGuardBytes + block.size;
  const auto intact = [](const uint8_t* guard) {
    return std::all_of(guard, guard + kHandleGuardBytes, [](uint8_t byte) { return byte == kHandleGuardByte; });
  };
  if (!intact(before) || !intact(after)) {
    violations_.push_back(std::string(when) + ": a handle block of " + std::to_string(block.size) +
                          " bytes was written outside its bounds");
  }
}

std::map<std::string, std::string> HostState::translations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return translations_;
}

FailedOpenLeaves HostState::failedOpenLeaves() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failedOpenLeaves_;
}

// Each table is its own allocation, so the address given out as its reference survives growth of
// stringTables_.
velmora::StringTableRef HostState::AddStringTable(std::vector<std::string> texts) {
  std::lock_guard<std::mutex> lock(mutex_);
  stringTables_.push_back(std::make_unique<std::vector<std::string>>(std::move(texts)));
  return stringTables_.back().get();
}

// Decides what the module receives for an open table: its address, or null in the other mode. Null
// can name one table at a time, so a second one is recorded as a violation and gets its address.
velmora::StringTableRef HostState::OpenedReference(velmora::StringTableRef table) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (openedTableReference_ == OpenedTableReference::Address) return table;
  if (nullReferenceTable_ != nullptr) {
    violations_.push_back("openStringTable: a second table to be named by null while the first is open");
    return table;
  }
  nullReferenceTable_ = static_cast<std::vector<std::string>*>(table);
  return nullptr;
}

// Null is resolved to the table it currently names; if there is none, no entry matches and the
// result is null. The reference is only compared, not followed, until it is found among the open
// tables.
const char* HostState::StringTableText(velmora::StringTableRef table, int32_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (table == nullptr) table = nullReferenceTable_;
  for (const auto& open : stringTables_) {
    if (open.get() != table) continue;
    if (index < 0 || static_cast<size_t>(index) >= open->size()) return nullptr;
    // Points into the table's own string, so it is valid only until that table is closed.
    return (*open)[static_cast<size_t>(index)].c_str();
  }
  return nullptr;
}

// Returns false when nothing open matches, which leaves the tables as they were.
bool HostState::CloseStringTable(velmora::StringTableRef table) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (table == nullptr) {
    table = nullReferenceTable_;
    if (table == nullptr) return false;
    // Frees the null name, so the next table opened can take it.
    nullReferenceTable_ = nullptr;
  }
  auto open = std::find_if(stringTables_.begin(), stringTables_.end(),
                           [table](const auto& candidate) { return candidate.get() == table; });
  if (open == stringTables_.end()) return false;
  stringTables_.erase(open);
  return true;
}

// The descriptor is kept as a plain value and may occur more than once.
void HostState::RememberFailedOpen(velmora::StringTableRef descriptor) {
  std::lock_guard<std::mutex> lock(mutex_);
  failedOpens_.push_back(descriptor);
}

// Removes one occurrence, so a descriptor remembered twice can be forgotten twice; false means it
// was not there.
bool HostState::ForgetFailedOpen(velmora::StringTableRef descriptor) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto left = std::find(failedOpens_.begin(), failedOpens_.end(), descriptor);
  if (left == failedOpens_.end()) return false;
  failedOpens_.erase(left);
  return true;
}

}  // namespace minihost
