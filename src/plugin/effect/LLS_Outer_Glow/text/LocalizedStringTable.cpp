// The shared layer-style string table: its "key=default text" strings, whose keys end in
// their index as four digits, and the terminating entry; the entries are made from the list
// of texts, so a new text is one line of it.
#include "text/LocalizedStringTable.h"

#include <array>
#include <cstring>
#include <iterator>
#include <utility>

namespace lls {
namespace {

// Indices 9 to 11 are the about texts of the sibling layer-style effects.
constexpr const char* kStrings[] = {
    "$$$/VL/LitharaLayerStyleSupport/LStr/0000=unused",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0001=Color",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0002=Angle",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0003=Distance",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0004=Blur",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0005=Intensity",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0006=Glow Type",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0007=Center|Edge",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0008=Not enough memory to create blur for Lithara Layer Effect.",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0009=Lithara Drop Shadow, v%ld.%ld#{cr}#{cr}"
    "Copyright 2023-2026 ORVL#{cr}#{cr}Recreates Lithara#{rsquo}s Drop Shadow layer effect.",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0010=Lithara Inner Shadow, v%ld.%ld#{cr}#{cr}"
    "Copyright 2023-2026 ORVL#{cr}#{cr}Recreates Lithara#{rsquo}s Inner Shadow layer effect.",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0011=Lithara Inner Glow, v%ld.%ld#{cr}#{cr}"
    "Copyright 2023-2026 ORVL#{cr}#{cr}Recreates Lithara#{rsquo}s Inner Glow layer effect.",
    "$$$/VL/LitharaLayerStyleSupport/LStr/0012=Lithara Outer Glow, v%ld.%ld#{cr}#{cr}"
    "Copyright 2023-2026 ORVL#{cr}#{cr}Recreates Lithara#{rsquo}s Outer Glow layer effect.",
};

using velmora::kStringTableTerminatorWord;
using velmora::StringTableDescriptor;
using velmora::StringTableEntry;

constexpr size_t kTextCount = std::size(kStrings);

// One entry per text, its host words 0, then the terminator.
template <size_t... kIndex>
constexpr std::array<StringTableEntry, kTextCount + 1> MakeEntries(std::index_sequence<kIndex...>) {
  return {{{kStrings[kIndex], {0, 0, 0}}..., {nullptr, {kStringTableTerminatorWord, kStringTableTerminatorWord, 0}}}};
}

// Writable: the service owns the host words.
std::array<StringTableEntry, kTextCount + 1> gEntries = MakeEntries(std::make_index_sequence<kTextCount>());

StringTableDescriptor gDescriptor = {velmora::kStringTableNameSpace, gEntries.size(), gEntries.data(), 0};

}  // namespace

StringTableDescriptor* LocalizedStringTable() { return &gDescriptor; }

const char* DefaultText(StringIndex index) {
  // Read from the constant strings, not the entries: the entries are the service's to touch.
  const char* text = kStrings[static_cast<int32_t>(index)];
  return std::strchr(text, '=') + 1;
}

}  // namespace lls
