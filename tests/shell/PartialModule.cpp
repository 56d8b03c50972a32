// A module with only one of the two entry points, for the loader's missing-export error.
#include "host/EntryPoints.h"
#include "host/Export.h"

LLS_EXPORT int32_t PluginDataEntryFunction(void*, velmora::RegisterEffectFn) { return 0; }
