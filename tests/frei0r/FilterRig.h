// The frei0r filter as a host sees it: the built lithara_outer_glow.so (or a copy of it) loaded
// by path, every entry point looked up by its name; and the frames the tool's library renders
// for a layer at given settings, which every frame of the filter must equal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Frei0rInterface.h"
#include "MiniHost.h"
#include "OpenEffect.h"

namespace ogfrei0r::testing {

struct LoadedFilter {
  void* library = nullptr;
  frei0r::InitFn* init = nullptr;
  frei0r::DeinitFn* deinit = nullptr;
  frei0r::GetPluginInfoFn* getPluginInfo = nullptr;
  frei0r::GetParamInfoFn* getParamInfo = nullptr;
  frei0r::ConstructFn* construct = nullptr;
  frei0r::DestructFn* destruct = nullptr;
  frei0r::SetParamValueFn* setParamValue = nullptr;
  frei0r::GetParamValueFn* getParamValue = nullptr;
  frei0r::UpdateFn* update = nullptr;
  frei0r::Update2Fn* update2 = nullptr;
};

// Loads the filter at `path` and looks up every entry point; `error` names what is missing.
bool LoadFilter(const std::filesystem::path& path, LoadedFilter* filter, std::string* error);

// One setting of the filter and the same in the library's words: a parameter left unset keeps its
// default on both sides.
struct FilterSetting {
  const char* name;
  std::optional<double> blur;       // frei0r's 0...1
  std::optional<double> intensity;  // frei0r's 0...1
  std::optional<frei0r::Color> color;
  bool composite;
  const char* blurText;       // the same as the tool's decimal text, or null
  const char* intensityText;  // or null
  const char* colourText;     // the tool's colour text, or null
};

// The reference settings where frei0r expresses them (one Blur not whole, one glow alone).
const std::vector<FilterSetting>& ReferenceFilterSettings();

// Gives an instance the setting's values, by frei0r index.
void ApplySetting(const LoadedFilter& filter, frei0r::Instance instance, const FilterSetting& setting);

// What the library renders for `layer` at the setting: the layer over its glow (or the glow
// alone), on the layer's canvas.
std::vector<uint8_t> LibraryFrame(const minihost::OpenedEffect& effect, const minihost::RgbaImage& layer,
                                  const FilterSetting& setting);

// A layer of random colours and alpha runs (transparent, opaque and between), from `seed`.
minihost::RgbaImage RandomLayer(int32_t width, int32_t height, uint32_t seed);

}  // namespace ogfrei0r::testing
