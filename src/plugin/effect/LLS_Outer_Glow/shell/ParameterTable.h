// The effect's three parameters, declared once: ParamSetup adds them from this
// table, the decoding clamps into its valid ranges, and tools describe them from it.
#pragma once

#include <cstdint>

#include "host/HostRecords.h"
#include "text/StringIndex.h"

namespace lls {

// 16.16 fixed point, the format of every slider value: 65536 = 1.0.
inline constexpr int32_t kFixedOne = 65536;

// Positions in the host's parameter array; 0 is the input layer, which the host provides.
enum class ParamIndex : int32_t {
  Layer = 0,
  Color = 1,
  Blur = 2,
  Intensity = 3,
};

// Parameters the host holds for the effect, the input layer included.
inline constexpr int32_t kParamCount = 4;

struct ParameterDeclaration {
  ParamIndex index;
  StringIndex name;
  velmora::ParamType type;
  // Slider fields, 16.16 (0 for the colour).
  int32_t validMin;
  int32_t validMax;
  int32_t sliderMin;
  int32_t sliderMax;
  int32_t defaultValue;
  int16_t precision;
  // Colour field (zero for the sliders).
  velmora::Pixel defaultColour;
};

// In the order they are added.
inline constexpr ParameterDeclaration kParameters[] = {
    {ParamIndex::Color, StringIndex::Color, velmora::kParamColour, 0, 0, 0, 0, 0, 0, {255, 250, 250, 190}},
    // Blur: a distance in full-resolution pixels, 0 to 50.0, default 5.0.
    {ParamIndex::Blur, StringIndex::Blur, velmora::kParamFixedSlider, 0, 50 * kFixedOne, 0, 50 * kFixedOne,
     5 * kFixedOne, 1, {0, 0, 0, 0}},
    // Intensity: a gain in percent, 0 to 600.0, default 0.
    {ParamIndex::Intensity, StringIndex::Intensity, velmora::kParamFixedSlider, 0, 600 * kFixedOne, 0,
     600 * kFixedOne, 0, 1, {0, 0, 0, 0}},
};
static_assert(sizeof(kParameters) / sizeof(kParameters[0]) == kParamCount - 1);

constexpr const ParameterDeclaration& Parameter(ParamIndex index) {
  return kParameters[static_cast<int32_t>(index) - 1];
}

}  // namespace lls
