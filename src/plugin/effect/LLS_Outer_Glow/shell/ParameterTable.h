// The effect's three parameters, declared once: ParamSetup adds them from this
// table, the decoding clamps into its valid ranges, and every host and tool learns
// their defaults and ranges from what ParamSetup declares.
#pragma once

#include <cstdint>
#include <iterator>

#include "host/HostRecords.h"
#include "text/StringIndex.h"

namespace lls {

// Positions in the host's parameter array; 0 is the input layer, which the host provides.
enum class ParamIndex : int32_t {
  Layer = 0,
  Colour = 1,
  Blur = 2,
  Intensity = 3,
};

// The glow colour a new effect starts with, in the host's byte order alpha, red, green, blue:
// opaque FA FA BE, a warm white. (The alpha is never read.)
inline constexpr velmora::Pixel kDefaultGlowColour{0xFF, 0xFA, 0xFA, 0xBE};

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
  int16_t precision;  // decimal places shown
  // Colour field (zero for the sliders).
  velmora::Pixel defaultColour;
};

// A colour parameter: no slider fields.
constexpr ParameterDeclaration ColourParameter(ParamIndex index, StringIndex name, velmora::Pixel defaultColour) {
  return {index, name, velmora::kParamColour, 0, 0, 0, 0, 0, 0, defaultColour};
}

// A 16.16 slider from 0 to `maximum` whose slider spans the whole valid range.
constexpr ParameterDeclaration SliderParameter(ParamIndex index, StringIndex name, int32_t maximum,
                                               int32_t defaultValue, int16_t decimalPlaces) {
  return {index, name, velmora::kParamFixedSlider, 0, maximum, 0, maximum, defaultValue, decimalPlaces, {0, 0, 0, 0}};
}

// In the order they are added.
inline constexpr ParameterDeclaration kParameters[] = {
    ColourParameter(ParamIndex::Colour, StringIndex::Colour, kDefaultGlowColour),
    // Blur: a distance in full-resolution pixels, 0 to 50.0, default 5.0.
    SliderParameter(ParamIndex::Blur, StringIndex::Blur, 50 * velmora::kFixedOne, 5 * velmora::kFixedOne, 1),
    // Intensity: a gain in percent, 0 to 600.0, default 0.
    SliderParameter(ParamIndex::Intensity, StringIndex::Intensity, 600 * velmora::kFixedOne, 0, 1),
};

// Parameters the host holds for the effect, the input layer included.
inline constexpr int32_t kParamCount = static_cast<int32_t>(std::size(kParameters)) + 1;

// Each row sits at the index it names, in order after the layer.
constexpr bool RowsAtTheirIndices() {
  for (int32_t i = 0; i + 1 < kParamCount; ++i) {
    if (static_cast<int32_t>(kParameters[i].index) != i + 1) return false;
  }
  return true;
}
static_assert(RowsAtTheirIndices(), "kParameters must list the parameters in ParamIndex order");

constexpr const ParameterDeclaration& Parameter(ParamIndex index) {
  return kParameters[static_cast<int32_t>(index) - 1];
}

}  // namespace lls
