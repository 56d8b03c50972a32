// A module whose every command fails with code 9 after a registration that succeeds: the one
// message form of a failing step.
#include "host/EntryPoints.h"
#include "host/Export.h"

LLS_EXPORT int32_t PluginDataEntryFunction(void*, velmora::RegisterEffectFn) { return 0; }

LLS_EXPORT int32_t FilterMain(uint32_t, velmora::InputRecord*, velmora::OutputRecord*, velmora::ParamRecord**,
                              velmora::PixelBuffer*, void*) {
  return 9;
}
