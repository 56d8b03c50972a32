// A frei0r filter that copies its frames and does nothing else: what a host's frame loop costs
// by itself (the floor of the filter's benchmark), and how a host treats a filter's answers.
// OG_COPY_FILTER_REFUSES set in the environment makes f0r_init return 0 and f0r_construct
// return no instance, as the glow filter does where the effect module cannot be opened.
#include <cstdlib>
#include <cstring>
#include <new>

#include "Frei0rInterface.h"

#define OG_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct CopyInstance {
  size_t bytes;
};

bool Refuses() { return std::getenv("OG_COPY_FILTER_REFUSES") != nullptr; }

}  // namespace

OG_FREI0R_EXPORT int f0r_init() { return Refuses() ? 0 : 1; }
OG_FREI0R_EXPORT void f0r_deinit() {}
OG_FREI0R_EXPORT void f0r_get_plugin_info(frei0r::PluginInfo* info) {
  *info = frei0r::PluginInfo{"og copy", "tests", frei0r::kPluginTypeFilter, frei0r::kColorModelRgba8888,
                             frei0r::kMajorVersion, 1, 0, 0, "copies its frames"};
}
OG_FREI0R_EXPORT void f0r_get_param_info(frei0r::ParamInfo* /*info*/, int /*index*/) {}
OG_FREI0R_EXPORT frei0r::Instance f0r_construct(unsigned int width, unsigned int height) {
  if (Refuses()) return nullptr;
  return new (std::nothrow) CopyInstance{4 * size_t{width} * size_t{height}};
}
OG_FREI0R_EXPORT void f0r_destruct(frei0r::Instance instance) { delete static_cast<CopyInstance*>(instance); }
OG_FREI0R_EXPORT void f0r_set_param_value(frei0r::Instance /*instance*/, frei0r::Param /*value*/, int /*index*/) {}
OG_FREI0R_EXPORT void f0r_get_param_value(frei0r::Instance /*instance*/, frei0r::Param /*value*/, int /*index*/) {}
OG_FREI0R_EXPORT void f0r_update(frei0r::Instance instance, double /*time*/, const uint32_t* in, uint32_t* out) {
  std::memcpy(out, in, static_cast<CopyInstance*>(instance)->bytes);
}
OG_FREI0R_EXPORT void f0r_update2(frei0r::Instance instance, double time, const uint32_t* in, const uint32_t* /*in2*/,
                                  const uint32_t* /*in3*/, uint32_t* out) {
  f0r_update(instance, time, in, out);
}
