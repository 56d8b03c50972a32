// The string-table service: reads the module's table descriptor strictly, answers
// with each entry's default text or its translation, and tracks the open tables.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Services.h"

namespace minihost::detail {
namespace {

// The module's table as the service reads it: 64-bit words throughout.
struct ModuleStringEntry {
  const char* text;     // "key=default text"; null in the terminator
  uint64_t words[3];    // the service's own; the terminator holds all ones, all ones, 0
};
struct ModuleStringTable {
  const char* nameSpace;
  uint64_t count;       // the terminator included
  ModuleStringEntry* entries;
};

constexpr int32_t kStringTableVersion = 0x1023;
constexpr uint64_t kEntryCount = 14;
constexpr int32_t kTextCount = 13;
constexpr uint64_t kAllOnes = ~uint64_t{0};
// Digits at the end of each key that give the entry's index.
constexpr size_t kIndexDigits = 4;

// The service keeps each text's length in the first of its words: that the module's
// table is writable, as the service expects, shows as a crash here otherwise. Two hosts
// may open the same module's table, so the writes are serialised.
std::mutex gEntryWordsMutex;

bool KeyEndsInIndex(const std::string& key, int32_t index) {
  if (key.size() < kIndexDigits) return false;
  const std::string digits = key.substr(key.size() - kIndexDigits);
  char expected[kIndexDigits + 1];
  std::snprintf(expected, sizeof expected, "%04d", static_cast<int>(index));
  return digits == expected;
}

// The 13 "key=text" strings, or an empty list when the descriptor cannot be read.
std::vector<std::string> ReadDescriptor(HostState& state, const ModuleStringTable* table) {
  if (table == nullptr) {
    state.RecordViolation("openStringTable: no table descriptor");
    return {};
  }
  if (table->nameSpace == nullptr || std::strcmp(table->nameSpace, "FX") != 0) {
    state.RecordViolation("openStringTable: the namespace is not \"FX\"");
  }
  if (table->count != kEntryCount || table->entries == nullptr) {
    state.RecordViolation("openStringTable: the descriptor does not announce 14 entries");
    return {};
  }
  std::vector<std::string> texts;
  for (int32_t index = 0; index < kTextCount; ++index) {
    const char* text = table->entries[index].text;
    const char* equals = text != nullptr ? std::strchr(text, '=') : nullptr;
    if (equals == nullptr) {
      state.RecordViolation("openStringTable: entry " + std::to_string(index) + " is not \"key=text\"");
      return {};
    }
    if (!KeyEndsInIndex(std::string(text, equals), index)) {
      state.RecordViolation("openStringTable: the key of entry " + std::to_string(index) + " does not end in " +
                            "its index");
    }
    texts.emplace_back(text);
  }
  const ModuleStringEntry& terminator = table->entries[kTextCount];
  if (terminator.text != nullptr || terminator.words[0] != kAllOnes || terminator.words[1] != kAllOnes ||
      terminator.words[2] != 0) {
    state.RecordViolation("openStringTable: the 14th entry is not the terminator (null, all ones, all ones, 0)");
  }
  std::lock_guard<std::mutex> lock(gEntryWordsMutex);
  for (int32_t index = 0; index < kTextCount; ++index) {
    table->entries[index].words[0] = texts[static_cast<size_t>(index)].size();
  }
  return texts;
}

// Each entry's translation, else the default text after its '='.
std::vector<std::string> Localized(const HostState& state, const std::vector<std::string>& entries) {
  const std::map<std::string, std::string> translations = state.translations();
  std::vector<std::string> texts;
  for (const std::string& entry : entries) {
    const size_t equals = entry.find('=');
    auto translated = translations.find(entry.substr(0, equals));
    texts.push_back(translated != translations.end() ? translated->second : entry.substr(equals + 1));
  }
  return texts;
}

int32_t OpenStringTable(velmora::StringTableRef* table, int32_t version) {
  const CallScope& call = CurrentCall();
  HostState& state = *call.state;
  state.RecordCall("openStringTable");
  if (table == nullptr) {
    state.RecordViolation("openStringTable: no table reference");
    return kRefusedCode;
  }
  if (version != kStringTableVersion) {
    state.RecordViolation("openStringTable: version " + std::to_string(version) + " instead of 0x1023");
  }
  const std::vector<std::string> entries = ReadDescriptor(state, static_cast<const ModuleStringTable*>(*table));
  int32_t code = state.InjectedFailure("openStringTable");
  if (code == velmora::Success && entries.empty()) code = kRefusedCode;
  if (code == velmora::Success) {
    *table = state.AddStringTable(Localized(state, entries));
    return velmora::Success;
  }
  switch (entries.empty() ? FailedOpenLeaves::Descriptor : state.failedOpenLeaves()) {
    case FailedOpenLeaves::Descriptor:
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

const char* GetString(velmora::StringTableRef table, int32_t index, int32_t reserved1, int32_t reserved2) {
  const CallScope& call = CurrentCall();
  HostState& state = *call.state;
  state.RecordCall("getString");
  if (reserved1 != 0 || reserved2 != 0) state.RecordViolation("getString: the two further arguments are not 0");
  if (index < 0 || index >= kTextCount) {
    state.RecordViolation("getString: index " + std::to_string(index) + " outside 0 to 12");
    return "";
  }
  const char* text = state.StringTableText(table, index);
  if (text == nullptr) {
    state.RecordViolation("getString: the table reference is not an open table");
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

}  // namespace minihost::detail
