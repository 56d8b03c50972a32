// The string-table service: reads the module's table descriptor strictly, answers
// with each entry's default text or its translation, and tracks the open tables.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Services.h"
#include "host/StringTable.h"

namespace minihost::detail {
namespace {

using velmora::kStringKeyIndexDigits;
using velmora::kStringTableTerminatorWord;
using velmora::StringTableDescriptor;
using velmora::StringTableEntry;

// A descriptor announcing more entries than this is damaged, not a table: the service does not
// walk that far into the module's memory.
constexpr uint64_t kMostEntries = 4096;

// The service keeps each text's length in the first of its words: that the module's
// table is writable, as the service expects, shows as a crash here otherwise. Two hosts
// may open the same module's table, so the writes are serialised.
std::mutex gEntryWordsMutex;

// Compares the key's tail with the index zero-padded to four digits: at index 7 a key ending in
// "0007" passes and one ending in "007" does not. ReadDescriptor's cap on the count keeps each
// index within four digits.
bool KeyEndsInIndex(const std::string& key, int32_t index) {
  // Without this check the subtraction below would wrap on a short key and substr would throw.
  if (key.size() < kStringKeyIndexDigits) return false;
  const std::string digits = key.substr(key.size() - kStringKeyIndexDigits);
  char expected[kStringKeyIndexDigits + 1];
  std::snprintf(expected, sizeof expected, "%04d", static_cast<int>(index));
  return digits == expected;
}

// What the descriptor and its entries hold before the service writes to them.
StringTableSnapshot Snapshot(const StringTableDescriptor& table) {
  StringTableSnapshot snapshot;
  if (table.nameSpace != nullptr) snapshot.nameSpace = table.nameSpace;
  snapshot.count = table.count;
  snapshot.reserved = table.reserved;
  // Reads through `entries` unchecked, so the caller must first have established a non-null array
  // and a count of at least 1; the walk includes the terminator.
  for (uint64_t index = 0; index < table.count; ++index) {
    const StringTableEntry& entry = table.entries[index];
    // A null text adds nothing while its words are still added, so positions in `texts` and
    // `hostWords` can differ.
    if (entry.text != nullptr) snapshot.texts.emplace_back(entry.text);
    snapshot.hostWords.push_back({entry.hostWords[0], entry.hostWords[1], entry.hostWords[2]});
  }
  snapshot.terminatorTextIsNull = table.entries[table.count - 1].text == nullptr;
  return snapshot;
}

// The "key=text" strings before the terminator, or an empty list when the descriptor cannot be read.
std::vector<std::string> ReadDescriptor(HostState& state, const StringTableDescriptor* table) {
  if (table == nullptr) {
    state.RecordViolation("openStringTable: no table descriptor");
    return {};
  }
  // A wrong namespace is recorded but does not stop the read; only an unusable count, a null array
  // or a malformed entry yields an empty list.
  if (table->nameSpace == nullptr || std::strcmp(table->nameSpace, velmora::kStringTableNameSpace) != 0) {
    state.RecordViolation("openStringTable: the namespace is not \"FX\"");
  }
  if (table->count < 2 || table->count > kMostEntries || table->entries == nullptr) {
    state.RecordViolation("openStringTable: the descriptor announces " + std::to_string(table->count) +
                          " entries, not a text and the terminator at least");
    return {};
  }
  // The cast cannot overflow, as the count is between 2 and 4096 here, giving 1 to 4095 texts.
  const int32_t textCount = static_cast<int32_t>(table->count - 1);
  // Held until return, so the snapshot, the checks and the length writes of one open do not
  // interleave with another's.
  std::lock_guard<std::mutex> lock(gEntryWordsMutex);
  // Has to come before the writes at the end, or the snapshot would show the service's lengths
  // instead of what the module supplied.
  state.RecordOpenedTable(Snapshot(*table));
  std::vector<std::string> texts;
  for (int32_t index = 0; index < textCount; ++index) {
    const char* text = table->entries[index].text;
    // The first '=' ends the key, so the text itself may contain more of them.
    const char* equals = text != nullptr ? std::strchr(text, '=') : nullptr;
    if (equals == nullptr) {
      state.RecordViolation("openStringTable: entry " + std::to_string(index) + " is not \"key=text\"");
      return {};
    }
    // A mismatched key is recorded, yet its entry stays in the list, which keeps list positions
    // equal to table indexes.
    if (!KeyEndsInIndex(std::string(text, equals), index)) {
      state.RecordViolation("openStringTable: the key of entry " + std::to_string(index) + " does not end in " +
                            "its index");
    }
    texts.emplace_back(text);
  }
  const StringTableEntry& terminator = table->entries[textCount];
  if (terminator.text != nullptr || terminator.hostWords[0] != kStringTableTerminatorWord ||
      terminator.hostWords[1] != kStringTableTerminatorWord || terminator.hostWords[2] != 0) {
    state.RecordViolation("openStringTable: the last entry is not the terminator (null, all ones, all ones, 0)");
  }
  // A separate pass, so a malformed entry returns above before any word is written. The length
  // covers the whole string: "AB0000=Hi" stores 9, not 2.
  for (int32_t index = 0; index < textCount; ++index) {
    table->entries[index].hostWords[0] = texts[static_cast<size_t>(index)].size();
  }
  return texts;
}

// Each entry's translation, else the default text after its '='.
std::vector<std::string> Localized(const HostState& state, const std::vector<std::string>& entries) {
  const std::map<std::string, std::string> translations = state.translations();
  std::vector<std::string> texts;
  for (const std::string& entry : entries) {
    const size_t equals = entry.find('=');
    // Looked up by the full key, index digits included. A translation that is present but empty
    // still replaces the default text.
    auto translated = translations.find(entry.substr(0, equals));
    texts.push_back(translated != translations.end() ? translated->second : entry.substr(equals + 1));
  }
  return texts;
}

// `*table` carries the descriptor in and, on success, the opened reference out. A failed open
// leaves it in one of the three states chosen by the switch below.
int32_t OpenStringTable(velmora::StringTableRef* table, int32_t version) {
  const CallScope& call = CurrentCall();
  HostState& state = *call.state;
  state.RecordCall("openStringTable");
  if (table == nullptr) {
    state.RecordViolation("openStringTable: no table reference");
    return kRefusedCode;
  }
  if (version != velmora::kStringTableVersion) {
    state.RecordViolation("openStringTable: version " + std::to_string(version) + " instead of 0x1023");
  }
  // Read before the injected failure is asked for, so a simulated failure still records violations
  // and writes the lengths.
  const std::vector<std::string> entries = ReadDescriptor(state, static_cast<const StringTableDescriptor*>(*table));
  int32_t code = state.InjectedFailure("openStringTable");
  // A readable descriptor has at least one text, so an empty list means the read failed. An
  // injected code takes precedence over this refusal.
  if (code == velmora::Success && entries.empty()) code = kRefusedCode;
  if (code == velmora::Success) {
    *table = state.OpenedReference(state.AddStringTable(Localized(state, entries)));
    return velmora::Success;
  }
  // With no entries there is nothing to build a live table from, so the configured choice applies
  // only when the descriptor was read.
  switch (entries.empty() ? FailedOpenLeaves::Descriptor : state.failedOpenLeaves()) {
    case FailedOpenLeaves::Descriptor:
      // The caller's reference stays unchanged and is remembered, so that CloseStringTable can
      // accept it later without a violation.
      state.RememberFailedOpen(*table);
      break;
    case FailedOpenLeaves::Null:
      *table = nullptr;
      break;
    case FailedOpenLeaves::LiveTable:
      *table = state.AddStringTable(Localized(state, entries));
      break;
  }
  return code;
}

// Returns an empty string rather than null when the lookup fails, so the caller can use the result
// unchecked. Non-zero further arguments are recorded but do not prevent the lookup.
const char* GetString(velmora::StringTableRef table, int32_t index, int32_t reserved1, int32_t reserved2) {
  const CallScope& call = CurrentCall();
  HostState& state = *call.state;
  state.RecordCall("getString");
  if (reserved1 != 0 || reserved2 != 0) state.RecordViolation("getString: the two further arguments are not 0");
  const char* text = state.StringTableText(table, index);
  if (text == nullptr) {
    state.RecordViolation("getString: index " + std::to_string(index) + " is not a text of an open table");
    return "";
  }
  return text;
}

void CloseStringTable(velmora::StringTableRef* table) {
  const CallScope& call = CurrentCall();
  HostState& state = *call.state;
  state.RecordCall("closeStringTable");
  if (table == nullptr) {
    state.RecordViolation("closeStringTable: no table reference");
    return;
  }
  // An open table is closed and the caller's reference cleared. Otherwise a remembered failed open
  // is forgotten and the reference left as it is; anything else is a violation.
  if (state.CloseStringTable(*table)) {
    *table = nullptr;
  } else if (!state.ForgetFailedOpen(*table)) {
    state.RecordViolation("closeStringTable: the reference is not an open table");
  }
}

}  // namespace

void InstallStringServices(velmora::HostCallbacks& callbacks) {
  callbacks.openStringTable = OpenStringTable;
  callbacks.getString = GetString;
  callbacks.closeStringTable = CloseStringTable;
}

// Taken before a fork so that no other thread is midway through an open: the child would inherit
// the mutex locked, with no thread to release it. The calling thread must not already hold it, as
// the mutex is not recursive.
void LockStringTablesForFork() { gEntryWordsMutex.lock(); }

// Needed in parent and child alike, since each has its own copy of the locked mutex.
void UnlockStringTablesAfterFork() { gEntryWordsMutex.unlock(); }

}  // namespace minihost::detail
