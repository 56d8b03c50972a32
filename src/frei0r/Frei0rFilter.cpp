// The frei0r filter lithara_outer_glow: every entry point of the interface, mapping frei0r's
// parameters onto the library's settings through the table of names and each frame through
// FrameRender. The module is opened once per process (FilterSession); instances keep their own
// settings and glow memory, so that instances updated on several threads at once share nothing
// but the module and the worker pool, both made for that.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "FilterSession.h"
#include "FrameRender.h"
#include "Frei0rInterface.h"
#include "Frei0rValues.h"
#include "HostQuirks.h"
#include "glow/Settings.h"

#define OG_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace ogfrei0r {
namespace {

constexpr char kFilterName[] = "Lithara Outer Glow";
constexpr char kExplanation[] =
    "Outer Glow: the frame's alpha blurred and coloured behind the frame, cut to the frame, as the "
    "outer-glow tool renders it with --canvas layer --composite";

// One instance: a frame size, the settings given to it and the memory of its last layer.
struct FilterInstance {
  int32_t width = 0;
  int32_t height = 0;
  glow::Settings settings;
  minihost::EffectSettings bound;  // `settings` bound to the module's parameters
  minihost::RgbaImage hostLayer;   // the last frame in the host's order, its memory kept
  std::vector<uint32_t> layerCopy;  // the frame, where a host renders it in place
  bool toldFailure = false;  // a failed render has been reported for this instance
};

// Says once per process why the module is not there, and what the filter does instead.
void TellFailureOnce(const FilterSession& session) {
  static std::once_flag told;
  std::call_once(told, [&session] {
    const char* instead = HostCrashesOnNoInstance() ? "every frame is passed through unchanged"
                                                    : "the filter makes no instance";
    std::fprintf(stderr, "lithara_outer_glow: %s; %s\n", session.failure.c_str(), instead);
  });
}

const FilterParam* ParamAt(int index) {
  const FilterSession& session = TheSession();
  if (index < 0 || static_cast<size_t>(index) >= session.params.size()) return nullptr;
  return &session.params[static_cast<size_t>(index)];
}

// Gives the instance's parameter this value and binds its settings to the module's parameters again.
void Give(FilterInstance* instance, glow::ParameterValue given) {
  instance->settings.Give(std::move(given));
  std::string error;
  bool usage = false;
  // Every value is within its declared range, and the session checked the names: binding holds.
  glow::BindSettings(instance->settings, TheSession().effect->params, &instance->bound, &error, &usage);
}

// Gives the instance's parameter its value, read from what `value` points at as frei0r has it.
void GiveValue(FilterInstance* instance, const FilterParam& param, const void* value) {
  if (param.names == nullptr) {
    instance->settings.composite = BoolFromValue(*static_cast<const frei0r::ParamDouble*>(value));
    return;
  }
  glow::ParameterValue given;
  given.names = param.names;
  given.name = param.name;
  if (param.type == frei0r::kParamColor) {
    given.colour = PixelFromColor(*static_cast<const frei0r::Color*>(value));
  } else {
    const double unit = *static_cast<const frei0r::ParamDouble*>(value);
    given.fixed = SliderFromUnit(unit, param.declared->u.slider);
    given.text = std::to_string(unit);
  }
  Give(instance, std::move(given));
}

// The declared defaults, given as values so that f0r_get_param_value reads them back.
void GiveDefaults(FilterInstance* instance) {
  instance->settings.canvas = glow::CanvasMode::Layer;
  instance->settings.composite = true;
  for (const FilterParam& param : TheSession().params) {
    if (param.names == nullptr) continue;
    glow::ParameterValue given;
    given.names = param.names;
    given.name = param.name;
    if (param.type == frei0r::kParamColor) {
      given.colour = param.declared->u.colour.defaultColour;
    } else {
      given.fixed = param.declared->u.slider.defaultValue;
    }
    Give(instance, std::move(given));
  }
}

void CopyFrame(const FilterInstance& instance, const uint32_t* in, uint32_t* out) {
  const size_t pixels = static_cast<size_t>(instance.width) * static_cast<size_t>(instance.height);
  if (in != out) std::memcpy(out, in, sizeof(uint32_t) * pixels);
}

void Update(FilterInstance* instance, const uint32_t* in, uint32_t* out) {
  const FilterSession& session = TheSession();
  if (!session.effect) {  // an instance made for a host that would crash without one
    CopyFrame(*instance, in, out);
    return;
  }
  std::string message;
  int32_t code = velmora::OutOfMemory;
  // The glow is written into a row of `out` before the layer goes over it, so a frame rendered in
  // place is read from a copy. Nothing reaches `out` unless the render succeeded.
  const uint32_t* layer = in;
  try {
    if (in == out) {
      instance->layerCopy.assign(in, in + static_cast<size_t>(instance->width) * static_cast<size_t>(instance->height));
      layer = instance->layerCopy.data();
    }
    const Frame frame{instance->width, instance->height, reinterpret_cast<const uint8_t*>(layer),
                      reinterpret_cast<uint8_t*>(out)};
    code = RenderFrame(*session.effect->host, instance->bound, instance->settings.composite, frame,
                       &instance->hostLayer, &message);
  } catch (const std::bad_alloc&) {
    message = "no memory for the glow";
  }
  if (code == 0) return;
  // Frames keep flowing, announced: the host has no way to hear of a failed frame.
  if (!instance->toldFailure) {
    std::fprintf(stderr, "lithara_outer_glow: a %d x %d frame failed to render (error %d)%s%s; it is passed through\n",
                 instance->width, instance->height, code, message.empty() ? "" : ": ", message.c_str());
    instance->toldFailure = true;
  }
  CopyFrame(*instance, in, out);
}

}  // namespace
}  // namespace ogfrei0r

using ogfrei0r::FilterInstance;
using ogfrei0r::TheSession;

OG_FREI0R_EXPORT int f0r_init() {
  const ogfrei0r::FilterSession& session = TheSession();
  if (session.effect) return 1;
  ogfrei0r::TellFailureOnce(session);
  return 0;
}

OG_FREI0R_EXPORT void f0r_deinit() {
  // The module stays open until the process ends (FilterSession.h); nothing else is held.
}

OG_FREI0R_EXPORT void f0r_get_plugin_info(frei0r::PluginInfo* info) {
  info->name = ogfrei0r::kFilterName;
  info->author = OG_MAKER;
  info->pluginType = frei0r::kPluginTypeFilter;
  info->colorModel = frei0r::kColorModelRgba8888;
  info->frei0rVersion = frei0r::kMajorVersion;
  info->majorVersion = OG_VERSION_MAJOR;
  info->minorVersion = OG_VERSION_MINOR;
  info->numParams = static_cast<int>(TheSession().params.size());
  info->explanation = ogfrei0r::kExplanation;
}

OG_FREI0R_EXPORT void f0r_get_param_info(frei0r::ParamInfo* info, int index) {
  const ogfrei0r::FilterParam* param = ogfrei0r::ParamAt(index);
  if (param == nullptr) return;
  info->name = param->name;
  info->type = param->type;
  info->explanation = param->explanation.c_str();
}

OG_FREI0R_EXPORT frei0r::Instance f0r_construct(unsigned int width, unsigned int height) {
  const ogfrei0r::FilterSession& session = TheSession();
  if (width == 0 || height == 0 || width > INT32_MAX / 4 || height > INT32_MAX / 4) return nullptr;
  if (!session.effect) {
    ogfrei0r::TellFailureOnce(session);
    if (!ogfrei0r::HostCrashesOnNoInstance()) return nullptr;
  }
  if (const std::string refusal = ogfrei0r::PaddedRowsRefusal(width); !refusal.empty()) {
    std::fprintf(stderr, "lithara_outer_glow: %s\n", refusal.c_str());
    return nullptr;
  }
  auto* instance = new (std::nothrow) FilterInstance;
  if (instance == nullptr) return nullptr;
  instance->width = static_cast<int32_t>(width);
  instance->height = static_cast<int32_t>(height);
  try {
    if (session.effect) ogfrei0r::GiveDefaults(instance);
  } catch (const std::bad_alloc&) {
    delete instance;
    return nullptr;
  }
  return instance;
}

OG_FREI0R_EXPORT void f0r_destruct(frei0r::Instance instance) { delete static_cast<FilterInstance*>(instance); }

OG_FREI0R_EXPORT void f0r_set_param_value(frei0r::Instance instance, frei0r::Param value, int index) {
  const ogfrei0r::FilterParam* param = ogfrei0r::ParamAt(index);
  if (instance == nullptr || value == nullptr || param == nullptr || !TheSession().effect) return;
  try {
    ogfrei0r::GiveValue(static_cast<FilterInstance*>(instance), *param, value);
  } catch (const std::bad_alloc&) {
    // The value stays as it was.
  }
}

OG_FREI0R_EXPORT void f0r_get_param_value(frei0r::Instance instance, frei0r::Param value, int index) {
  const ogfrei0r::FilterParam* param = ogfrei0r::ParamAt(index);
  if (instance == nullptr || value == nullptr || param == nullptr || !TheSession().effect) return;
  const glow::Settings& settings = static_cast<const FilterInstance*>(instance)->settings;
  if (param->names == nullptr) {
    *static_cast<frei0r::ParamDouble*>(value) = settings.composite ? 1.0 : 0.0;
    return;
  }
  const glow::ParameterValue* given = settings.parameter(*param->names);  // every one, from the defaults on
  if (param->type == frei0r::kParamColor) {
    *static_cast<frei0r::Color*>(value) = ogfrei0r::ColorFromPixel(given->colour);
  } else {
    *static_cast<frei0r::ParamDouble*>(value) = ogfrei0r::UnitFromSlider(given->fixed, param->declared->u.slider);
  }
}

OG_FREI0R_EXPORT void f0r_update(frei0r::Instance instance, double /*time*/, const uint32_t* in, uint32_t* out) {
  if (instance == nullptr || in == nullptr || out == nullptr) return;
  ogfrei0r::Update(static_cast<FilterInstance*>(instance), in, out);
}

OG_FREI0R_EXPORT void f0r_update2(frei0r::Instance instance, double time, const uint32_t* in, const uint32_t* /*in2*/,
                                  const uint32_t* /*in3*/, uint32_t* out) {
  f0r_update(instance, time, in, out);
}

// Each entry point has the type the interface declares.
static_assert(std::is_same_v<decltype(f0r_init), frei0r::InitFn>);
static_assert(std::is_same_v<decltype(f0r_deinit), frei0r::DeinitFn>);
static_assert(std::is_same_v<decltype(f0r_get_plugin_info), frei0r::GetPluginInfoFn>);
static_assert(std::is_same_v<decltype(f0r_get_param_info), frei0r::GetParamInfoFn>);
static_assert(std::is_same_v<decltype(f0r_construct), frei0r::ConstructFn>);
static_assert(std::is_same_v<decltype(f0r_destruct), frei0r::DestructFn>);
static_assert(std::is_same_v<decltype(f0r_set_param_value), frei0r::SetParamValueFn>);
static_assert(std::is_same_v<decltype(f0r_get_param_value), frei0r::GetParamValueFn>);
static_assert(std::is_same_v<decltype(f0r_update), frei0r::UpdateFn>);
static_assert(std::is_same_v<decltype(f0r_update2), frei0r::Update2Fn>);
