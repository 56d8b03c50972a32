// The C signatures of the module's two exports and of the host's registration
// callback, shared by the module and every host that loads it.
#pragma once

#include <cstdint>

#include "host/HostRecords.h"

namespace velmora {

extern "C" {

// `command` is an EffectCommand; `params` is the host's array of ParamRecord pointers, index 0 the layer.
using FilterMainFn = int32_t (*)(uint32_t command, InputRecord* input, OutputRecord* output,
                                 ParamRecord** params, PixelBuffer* outputBuffer, void* extra);
// The four texts are valid only during the call; the host copies them.
using RegisterEffectFn = int32_t (*)(void* hostToken, const char* name, const char* matchName,
                                     const char* category, const char* entryPoint, uint32_t kind,
                                     int32_t interfaceVersion, int32_t interfaceSubversion,
                                     uint32_t reserved);
using PluginDataEntryFn = int32_t (*)(void* hostToken, RegisterEffectFn registerEffect);

}  // extern "C"

inline constexpr const char* kFilterMainName = "FilterMain";
inline constexpr const char* kPluginDataEntryName = "PluginDataEntryFunction";

}  // namespace velmora
