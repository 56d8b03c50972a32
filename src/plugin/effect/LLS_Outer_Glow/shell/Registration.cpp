// PluginDataEntryFunction: announces the module's one effect to the host.
#include <memory>
#include <new>
#include <type_traits>

#include "host/EntryPoints.h"
#include "host/Export.h"

namespace {

struct RegistrationEntry {
  const char* name;        // localization key and default display name
  const char* matchName;   // the permanent identifier stored in projects
  const char* category;    // localization key and default name of the menu category
  const char* entryPoint;  // the export the host calls with commands
  uint32_t reserved;
};

// "eFKT" read as a little-endian 32-bit word: the kind code of an effect.
constexpr uint32_t kEffectKind = 0x65464B54;
constexpr int32_t kInterfaceVersion = 13;
constexpr int32_t kInterfaceSubversion = 26;

constexpr RegistrationEntry kOuterGlow = {
    "$$$/VL/Effect/Name/LitharaOuterGlow=Lithara Outer Glow",
    "ORVL LLS Outer Glow",
    "$$$/Framewright/FiltersAndEffects/Category/LitharaLayerEffects=Lithara Layer Effects",
    velmora::kFilterMainName,
    0,
};
constexpr size_t kEntryCount = 1;

}  // namespace

LLS_EXPORT int32_t PluginDataEntryFunction(void* hostToken, velmora::RegisterEffectFn registerEffect) noexcept {
  // The list lives for this call only; without memory for it nothing is registered.
  std::unique_ptr<RegistrationEntry[]> list(new (std::nothrow) RegistrationEntry[kEntryCount]{kOuterGlow});
  if (!list) return velmora::Success;
  int32_t result = velmora::Success;
  for (size_t i = 0; i < kEntryCount && result == velmora::Success; ++i) {
    const RegistrationEntry& entry = list[i];
    result = registerEffect(hostToken, entry.name, entry.matchName, entry.category, entry.entryPoint, kEffectKind,
                            kInterfaceVersion, kInterfaceSubversion, entry.reserved);
  }
  return result;
}

// noexcept: an exception must never unwind into the host; the rest of the type is the host's exactly.
static_assert(std::is_convertible_v<decltype(&PluginDataEntryFunction), velmora::PluginDataEntryFn>);
