// The filter's own declarations of the frei0r interface against a host's header (Debian's
// frei0r-plugins-dev): the same constants, records of the same layout, and entry points of the
// same types once the records are taken for theirs. Compiling this file is the check.
#include <frei0r.h>

#include <cstddef>
#include <type_traits>

#include "Frei0rInterface.h"

namespace {

// A type of the filter's declarations with its records replaced by the header's.
template <typename T>
struct Theirs {
  using type = T;
};
// Matches this exact pointer type only: a pointer to const, or to another record, falls to the
// primary template and stays as it is.
template <>
struct Theirs<frei0r::PluginInfo*> {
  using type = f0r_plugin_info_t*;
};
template <>
struct Theirs<frei0r::ParamInfo*> {
  using type = f0r_param_info_t*;
};
// Takes a function type apart and maps its result and each parameter on its own, so
// void(frei0r::PluginInfo*) becomes void(f0r_plugin_info_t*). It matches plain function types; a
// pointer to function would go through the primary template unchanged.
template <typename R, typename... Args>
struct Theirs<R(Args...)> {
  using type = typename Theirs<R>::type(typename Theirs<Args>::type...);
};
// Only the filter's side is mapped. The header's type is compared as it stands, so a differing
// result, parameter count or parameter type makes this false.
template <typename Ours, typename TheirFunction>
constexpr bool kSameType = std::is_same_v<typename Theirs<Ours>::type, TheirFunction>;

// decltype reads the declared type without calling the function, so no definition of the header's
// entry points has to be linked.
static_assert(kSameType<frei0r::InitFn, decltype(f0r_init)>);
static_assert(kSameType<frei0r::DeinitFn, decltype(f0r_deinit)>);
static_assert(kSameType<frei0r::GetPluginInfoFn, decltype(f0r_get_plugin_info)>);
static_assert(kSameType<frei0r::GetParamInfoFn, decltype(f0r_get_param_info)>);
static_assert(kSameType<frei0r::ConstructFn, decltype(f0r_construct)>);
static_assert(kSameType<frei0r::DestructFn, decltype(f0r_destruct)>);
static_assert(kSameType<frei0r::SetParamValueFn, decltype(f0r_set_param_value)>);
static_assert(kSameType<frei0r::GetParamValueFn, decltype(f0r_get_param_value)>);
static_assert(kSameType<frei0r::UpdateFn, decltype(f0r_update)>);
static_assert(kSameType<frei0r::Update2Fn, decltype(f0r_update2)>);

// These compare values, not types, so a constant may be declared with another integer type than
// the header's.
static_assert(frei0r::kMajorVersion == FREI0R_MAJOR_VERSION);
static_assert(frei0r::kPluginTypeFilter == F0R_PLUGIN_TYPE_FILTER);
static_assert(frei0r::kColorModelRgba8888 == F0R_COLOR_MODEL_RGBA8888);
static_assert(frei0r::kParamBool == F0R_PARAM_BOOL);
static_assert(frei0r::kParamDouble == F0R_PARAM_DOUBLE);
static_assert(frei0r::kParamColor == F0R_PARAM_COLOR);
static_assert(std::is_same_v<frei0r::ParamDouble, f0r_param_double>);
// The same type is held against both of the header's names, since frei0r passes a bool parameter
// as a double too.
static_assert(std::is_same_v<frei0r::ParamDouble, f0r_param_bool>);
static_assert(std::is_same_v<frei0r::Instance, f0r_instance_t>);
static_assert(std::is_same_v<frei0r::Param, f0r_param_t>);

// Both checks are needed: swapped neighbours of one type, such as r and g, pass the type check and
// fail on offset, while a field of another type but equal size does the reverse. The last
// assertion has no semicolon because each use supplies it.
#define OG_SAME_FIELD(ours, theirs, field, theirField)                       \
  static_assert(offsetof(ours, field) == offsetof(theirs, theirField));     \
  static_assert(std::is_same_v<decltype(ours::field), decltype(theirs::theirField)>)

// The size check covers what the field checks can't: a trailing member on one side that makes the
// record larger. A host hands over its own record to be filled in, so a larger one here would be
// written past its end.
static_assert(sizeof(frei0r::PluginInfo) == sizeof(f0r_plugin_info_t));
OG_SAME_FIELD(frei0r::PluginInfo, f0r_plugin_info_t, name, name);
OG_SAME_FIELD(frei0r::PluginInfo, f0r_plugin_info_t, author, author);
OG_SAME_FIELD(frei0r::PluginInfo, f0r_plugin_info_t, pluginType, plugin_type);
OG_SAME_FIELD(frei0r::PluginInfo, f0r_plugin_info_t, colorModel, color_model);
OG_SAME_FIELD(frei0r::PluginInfo, f0r_plugin_info_t, frei0rVersion, frei0r_version);
OG_SAME_FIELD(frei0r::PluginInfo, f0r_plugin_info_t, majorVersion, major_version);
OG_SAME_FIELD(frei0r::PluginInfo, f0r_plugin_info_t, minorVersion, minor_version);
OG_SAME_FIELD(frei0r::PluginInfo, f0r_plugin_info_t, numParams, num_params);
OG_SAME_FIELD(frei0r::PluginInfo, f0r_plugin_info_t, explanation, explanation);

static_assert(sizeof(frei0r::ParamInfo) == sizeof(f0r_param_info_t));
OG_SAME_FIELD(frei0r::ParamInfo, f0r_param_info_t, name, name);
OG_SAME_FIELD(frei0r::ParamInfo, f0r_param_info_t, type, type);
OG_SAME_FIELD(frei0r::ParamInfo, f0r_param_info_t, explanation, explanation);

// A colour parameter is passed by address as well, so its layout must match down to the channel
// order.
static_assert(sizeof(frei0r::Color) == sizeof(f0r_param_color_t));
OG_SAME_FIELD(frei0r::Color, f0r_param_color_t, r, r);
OG_SAME_FIELD(frei0r::Color, f0r_param_color_t, g, g);
OG_SAME_FIELD(frei0r::Color, f0r_param_color_t, b, b);

}  // namespace
