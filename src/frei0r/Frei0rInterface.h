// The frei0r 1 plug-in interface as its published documentation states it: the constants, the
// records a host reads, the parameter values it hands over and the type of every entry point.
// A filter defines the entry points with exactly these types (checked where they are defined),
// and a test compiles these declarations beside a host's own header to check that they agree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace frei0r {

// The interface's major version, which a plug-in reports in PluginInfo::frei0rVersion.
inline constexpr int kMajorVersion = 1;

// PluginInfo::pluginType: one input frame and one output frame.
inline constexpr int kPluginTypeFilter = 0;

// PluginInfo::colorModel: four bytes a pixel, red first and alpha last, whatever the byte order
// of a 32-bit word.
inline constexpr int kColorModelRgba8888 = 1;

// ParamInfo::type, and the value a parameter's pointer then points at.
inline constexpr int kParamBool = 0;    // a double: 0.0 off, 1.0 on
inline constexpr int kParamDouble = 1;  // a double, by convention in 0...1
inline constexpr int kParamColor = 2;   // a Color

struct PluginInfo {
  const char* name;
  const char* author;
  int pluginType;
  int colorModel;
  int frei0rVersion;
  int majorVersion;
  int minorVersion;
  int numParams;
  const char* explanation;
};
static_assert(offsetof(PluginInfo, name) == 0);
static_assert(offsetof(PluginInfo, author) == 8);
static_assert(offsetof(PluginInfo, pluginType) == 16);
static_assert(offsetof(PluginInfo, colorModel) == 20);
static_assert(offsetof(PluginInfo, frei0rVersion) == 24);
static_assert(offsetof(PluginInfo, majorVersion) == 28);
static_assert(offsetof(PluginInfo, minorVersion) == 32);
static_assert(offsetof(PluginInfo, numParams) == 36);
static_assert(offsetof(PluginInfo, explanation) == 40);
static_assert(sizeof(PluginInfo) == 48);

struct ParamInfo {
  const char* name;
  int type;
  const char* explanation;
};
static_assert(offsetof(ParamInfo, name) == 0);
static_assert(offsetof(ParamInfo, type) == 8);
static_assert(offsetof(ParamInfo, explanation) == 16);
static_assert(sizeof(ParamInfo) == 24);

// A colour parameter's value: each channel by convention in 0...1.
struct Color {
  float r;
  float g;
  float b;
};
static_assert(offsetof(Color, r) == 0);
static_assert(offsetof(Color, g) == 4);
static_assert(offsetof(Color, b) == 8);
static_assert(sizeof(Color) == 12);

// A bool or double parameter's value.
using ParamDouble = double;

// An instance as the host holds it, and a parameter's value as it hands it over.
using Instance = void*;
using Param = void*;

// The entry points, each exported under its C name.
using InitFn = int();                                   // f0r_init: once when loaded; 0 refuses
using DeinitFn = void();                                // f0r_deinit
using GetPluginInfoFn = void(PluginInfo*);              // f0r_get_plugin_info
using GetParamInfoFn = void(ParamInfo*, int);           // f0r_get_param_info
using ConstructFn = Instance(unsigned int, unsigned int);  // f0r_construct(width, height); null fails
using DestructFn = void(Instance);                      // f0r_destruct
using SetParamValueFn = void(Instance, Param, int);     // f0r_set_param_value
using GetParamValueFn = void(Instance, Param, int);     // f0r_get_param_value
// f0r_update(instance, time, in, out): width x height pixels each way, rows packed.
using UpdateFn = void(Instance, double, const uint32_t*, uint32_t*);
// f0r_update2(instance, time, in1, in2, in3, out): a filter reads in1 only.
using Update2Fn = void(Instance, double, const uint32_t*, const uint32_t*, const uint32_t*, uint32_t*);

}  // namespace frei0r
