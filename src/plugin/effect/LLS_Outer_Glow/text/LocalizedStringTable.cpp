// The shared layer-style string table: 13 "key=default text" strings, whose keys
// end in their index as four digits, and the terminating entry.
#include "text/LocalizedStringTable.h"

#include <cstring>

namespace lls {
namespace {

// Indices 9 to 11 are the about texts of the sibling layer-style effects.
constexpr const char* kStrings[velmora::kStringTableTextCount] = {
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

StringTableEntry gEntries[velmora::kStringTableEntryCount] = {
    {kStrings[0], {0, 0, 0}},  {kStrings[1], {0, 0, 0}},  {kStrings[2], {0, 0, 0}},
    {kStrings[3], {0, 0, 0}},  {kStrings[4], {0, 0, 0}},  {kStrings[5], {0, 0, 0}},
    {kStrings[6], {0, 0, 0}},  {kStrings[7], {0, 0, 0}},  {kStrings[8], {0, 0, 0}},
    {kStrings[9], {0, 0, 0}},  {kStrings[10], {0, 0, 0}}, {kStrings[11], {0, 0, 0}},
    {kStrings[12], {0, 0, 0}},
    {nullptr, {kStringTableTerminatorWord, kStringTableTerminatorWord, 0}},
};

StringTableDescriptor gDescriptor = {velmora::kStringTableNameSpace, velmora::kStringTableEntryCount, gEntries, 0};

}  // namespace

StringTableDescriptor* LocalizedStringTable() { return &gDescriptor; }

const char* DefaultText(StringIndex index) {
  // Read from the constant strings, not the entries: the entries are the service's to touch.
  const char* text = kStrings[static_cast<int32_t>(index)];
  return std::strchr(text, '=') + 1;
}

}  // namespace lls
