// The localized string table as a module hands it to the host's string service: a
// descriptor and its entries, laid out in 64-bit words, and the values the service is
// opened with. The module fills it; a host reads it at these offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

struct StringTableEntry {
  const char* text;       // "key=default text"; null in the terminating entry
  uint64_t hostWords[3];  // the service's own; start at 0 (all ones, all ones, 0 in the terminator)
};
static_assert(offsetof(StringTableEntry, text) == 0);
static_assert(offsetof(StringTableEntry, hostWords) == 8);
static_assert(sizeof(StringTableEntry) == 32);

struct StringTableDescriptor {
  const char* nameSpace;      // "FX"
  uint64_t count;             // entries, the terminator included: the texts are looked up by index 0 to count - 2
  StringTableEntry* entries;
  uint64_t reserved;          // 0; whether the service reads it is the service's matter
};
static_assert(offsetof(StringTableDescriptor, nameSpace) == 0);
static_assert(offsetof(StringTableDescriptor, count) == 8);
static_assert(offsetof(StringTableDescriptor, entries) == 16);
static_assert(offsetof(StringTableDescriptor, reserved) == 24);
static_assert(sizeof(StringTableDescriptor) == 32);
static_assert(sizeof(void*) == 8, "the string table is laid out in 64-bit words");

// The version openStringTable is asked to speak: 0x1023 = 4131.
inline constexpr int32_t kStringTableVersion = 0x1023;

// The namespace of the layer-style effects' shared table.
inline constexpr const char* kStringTableNameSpace = "FX";

// The terminator's first two host words; its third is 0.
inline constexpr uint64_t kStringTableTerminatorWord = ~uint64_t{0};

// Each key ends in its entry's index as this many decimal digits.
inline constexpr size_t kStringKeyIndexDigits = 4;

}  // namespace velmora
