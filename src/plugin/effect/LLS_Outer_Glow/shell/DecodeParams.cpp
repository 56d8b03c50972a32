// Decoding the parameter array: the layer, the colour, and the two clamped sliders.
#include "shell/DecodeParams.h"

#include <algorithm>

#include "shell/ParameterTable.h"

namespace lls {
namespace {

int32_t ClampedSlider(velmora::ParamRecord* const* params, ParamIndex index) {
  const ParameterDeclaration& declared = Parameter(index);
  return std::clamp(params[static_cast<int32_t>(index)]->u.slider.value, declared.validMin, declared.validMax);
}

}  // namespace

EffectValues DecodeEffectValues(velmora::ParamRecord* const* params) {
  EffectValues values{};
  values.layer = &params[static_cast<int32_t>(ParamIndex::Layer)]->u.layer;
  values.colour = params[static_cast<int32_t>(ParamIndex::Color)]->u.colour.colour;
  values.blur = ClampedSlider(params, ParamIndex::Blur);
  values.intensity = ClampedSlider(params, ParamIndex::Intensity);
  return values;
}

}  // namespace lls
