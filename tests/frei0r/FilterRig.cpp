// Loading the filter, and the library's frames to compare it with.
#include "FilterRig.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "glow/Finish.h"
#include "glow/Settings.h"

namespace ogfrei0r::testing {
namespace {

// Looks one symbol up and stores it in `*function`. A missing name is appended to `*error` and
// `*function` keeps its value, so a caller can go through the whole list and report all gaps at
// once.
template <typename Function>
bool Find(void* library, const char* name, Function** function, std::string* error) {
  void* found = dlsym(library, name);
  if (found == nullptr) {
    *error += std::string(" ") + name;
    return false;
  }
  // dlsym returns an object pointer, and C++ does not promise a plain cast from that to a function
  // pointer, so the bytes are copied instead.
  std::memcpy(function, &found, sizeof(found));
  return true;
}

// Null text gives nothing, which leaves the library's default in place. A failed ASSERT_TRUE
// returns from this function only: the test is marked failed, but LibraryFrame carries on.
void Give(const char* name, const char* text, glow::Settings* settings) {
  if (text == nullptr) return;
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    if (std::string(names.frei0rName) != name) continue;
    glow::ParameterValue value;
    std::string error;
    ASSERT_TRUE(glow::ReadParameter(names, name, text, &value, &error)) << error;
    settings->Give(value);
  }
}

}  // namespace

bool LoadFilter(const std::filesystem::path& path, LoadedFilter* filter, std::string* error) {
  // RTLD_NOW makes an unresolved function fail here rather than at its first call. RTLD_LOCAL
  // keeps the f0r_ names of one loaded filter from serving another library.
  filter->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (filter->library == nullptr) {
    *error = dlerror();
    return false;
  }
  *error = "missing entry points:";
  bool all = Find(filter->library, "f0r_init", &filter->init, error);
  // `&=` does not short-circuit as `&&` would, so each lookup runs and `error` lists every missing
  // name. On success `error` still holds the heading, so read it only when the result is false.
  all &= Find(filter->library, "f0r_deinit", &filter->deinit, error);
  all &= Find(filter->library, "f0r_get_plugin_info", &filter->getPluginInfo, error);
  all &= Find(filter->library, "f0r_get_param_info", &filter->getParamInfo, error);
  all &= Find(filter->library, "f0r_construct", &filter->construct, error);
  all &= Find(filter->library, "f0r_destruct", &filter->destruct, error);
  all &= Find(filter->library, "f0r_set_param_value", &filter->setParamValue, error);
  all &= Find(filter->library, "f0r_get_param_value", &filter->getParamValue, error);
  all &= Find(filter->library, "f0r_update", &filter->update, error);
  all &= Find(filter->library, "f0r_update2", &filter->update2, error);
  return all;
}

const std::vector<FilterSetting>& ReferenceFilterSettings() {
  // Both halves of a row must agree: 0.24 x 50 = 12, 0.25 x 600 = 150, 0.07 x 50 = 3.5, and 136 is
  // hex 88. A green of 0.5 is 127.5, which rounds up to 128, hex 80.
  static const std::vector<FilterSetting> kSettings = {
      {"defaults", {}, {}, {}, true, nullptr, nullptr, nullptr},
      {"orange", 0.24, 0.25, frei0r::Color{1.0f, 136.0f / 255.0f, 0.0f}, true, "12", "150", "ff8800"},
      {"widest-strongest", 1.0, 1.0, {}, true, "50", "600", nullptr},
      {"half-pixel-blur-glow-alone", 0.07, {}, frei0r::Color{0.0f, 0.5f, 1.0f}, false, "3.5", nullptr, "0080ff"},
  };
  return kSettings;
}

// Unset parameters are not sent, so the instance keeps its own defaults; composite has no unset
// state and is sent each time, as a double of 1 or 0.
void ApplySetting(const LoadedFilter& filter, frei0r::Instance instance, const FilterSetting& setting) {
  // In frei0r's order: blur, intensity, color, composite.
  if (setting.blur) {
    frei0r::ParamDouble value = *setting.blur;
    filter.setParamValue(instance, &value, 0);
  }
  if (setting.intensity) {
    frei0r::ParamDouble value = *setting.intensity;
    filter.setParamValue(instance, &value, 1);
  }
  if (setting.color) {
    frei0r::Color value = *setting.color;
    filter.setParamValue(instance, &value, 2);
  }
  frei0r::ParamDouble composite = setting.composite ? 1.0 : 0.0;
  filter.setParamValue(instance, &composite, 3);
}

std::vector<uint8_t> LibraryFrame(const minihost::OpenedEffect& effect, const minihost::RgbaImage& layer,
                                  const FilterSetting& setting) {
  glow::Settings settings;
  Give("blur", setting.blurText, &settings);
  Give("intensity", setting.intensityText, &settings);
  Give("color", setting.colourText, &settings);
  settings.composite = setting.composite;
  settings.canvas = glow::CanvasMode::Layer;
  minihost::EffectSettings bound;
  std::string error;
  bool usage = false;
  EXPECT_TRUE(glow::BindSettings(settings, effect.params, &bound, &error, &usage)) << error;
  // The layer is const, while FinishGlow takes a pointer it may write through, so it gets a copy.
  minihost::RgbaImage copy = layer;
  minihost::RenderOutcome outcome;
  effect.host->Render(copy, bound, {}, &outcome);
  EXPECT_EQ(outcome.code, 0) << outcome.message;
  minihost::RgbaImage canvasMemory;
  const glow::Finished finished = glow::FinishGlow(settings, &copy, &outcome, &canvasMemory);
  // `finished.image` is a pointer, so the pixels are copied out while the locals handed to
  // FinishGlow still exist.
  return finished.image->pixels;
}

minihost::RgbaImage RandomLayer(int32_t width, int32_t height, uint32_t seed) {
  // The standard fixes the sequence of mt19937, so a seed gives the same layer everywhere. Adding
  // or reordering draws changes every layer.
  std::mt19937 random(seed);
  minihost::RgbaImage layer{width, height, std::vector<uint8_t>(4 * size_t(width) * size_t(height))};
  uint8_t alpha = 0;
  for (size_t i = 0; i < layer.pixels.size(); i += 4) {
    // Alpha is redrawn at about one pixel in seven and otherwise carried on, across row ends too.
    // It stays 0 until the first redraw.
    if (random() % 7 == 0) {
      const auto kind = random() % 3;
      alpha = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(random());
    }
    for (size_t c = 0; c < 3; ++c) layer.pixels[i + c] = static_cast<uint8_t>(random());
    layer.pixels[i + 3] = alpha;
  }
  return layer;
}

}  // namespace ogfrei0r::testing
