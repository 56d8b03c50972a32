// The string table the module hands to the host's string service at global setup:
// a descriptor and 14 entries laid out as the service reads them. The table is
// writable because the service owns three words of every entry.
#pragma once

#include <cstdint>

#include "shell/LocalizedStrings.h"

namespace lls {

struct StringTableEntry {
  const char* text;      // "key=default text"; null in the terminating entry
  uint64_t hostWords[3]; // the service's own; start at 0 (all ones, all ones, 0 in the terminator)
};

struct StringTableDescriptor {
  const char* nameSpace;
  uint64_t count;        // entries, the terminator included
  StringTableEntry* entries;
  uint64_t reserved;     // 0
};

static_assert(sizeof(void*) == 8, "the string table is laid out in 64-bit words");
static_assert(sizeof(StringTableEntry) == 32);
static_assert(sizeof(StringTableDescriptor) == 32);

// Texts looked up by index: 0 to 12.
inline constexpr int32_t kStringCount = 13;

// The descriptor handed to openStringTable.
StringTableDescriptor* LocalizedStringTable();

// The part after '=' of the entry for `index`: the text shown when no service answers.
const char* DefaultText(StringIndex index);

}  // namespace lls
