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

const velmora::PixelBuffer* Layer(velmora::ParamRecord* const* params) {
  return &params[static_cast<int32_t>(ParamIndex::Layer)]->u.layer;
}

}  // namespace

EffectValues DecodeEffectValues(velmora::ParamRecord* const* params) {
  EffectValues values{};
  values.layer = Layer(params);
  values.colour = params[static_cast<int32_t>(ParamIndex::Colour)]->u.colour.colour;
  values.blur = ClampedSlider(params, ParamIndex::Blur);
  values.intensity = ClampedSlider(params, ParamIndex::Intensity);
  return values;
}

FrameValues DecodeFrameValues(velmora::ParamRecord* const* params) {
  return FrameValues{Layer(params), ClampedSlider(params, ParamIndex::Blur)};
}

}  // namespace lls
