// Decoding the parameter array: the layer, the colour, and the two clamped sliders.
#include "shell/DecodeParams.h"

#include <algorithm>

#include "blur/FixedPoint.h"
#include "blur/TentParameters.h"
#include "shell/ParameterTable.h"

namespace lls {
namespace {

// Decoding holds Blur and Intensity to their declared ranges, so the declared ends are the largest
// values the engine meets (a render scale below 1/1 only shrinks the Blur). The engine's overflow
// bounds are derived for its own limits (blur/GainColumnSweep.h, blur/AccumulateRowGroups.h):
// raising a declared maximum past them must fail here, not wrap in a sum.
constexpr const ParameterDeclaration& kBlur = Parameter(ParamIndex::Blur);
constexpr const ParameterDeclaration& kIntensity = Parameter(ParamIndex::Intensity);
// The radius rule rounds the 16.16 distance up to whole pixels; the largest stays within kMaxRadius.
static_assert(kBlur.validMin >= 0 && ((int64_t{kBlur.validMax} + kRadiusRoundUp) >> kFixed16FractionBits) <= kMaxRadius,
              "the declared Blur range must give radii the engine's sums are sized for");
// The gain sweep's bound is derived at kMaxIntensity, and for gains of 1.0 or more.
static_assert(kIntensity.validMin >= 0 && kIntensity.validMax <= kMaxIntensity,
              "the declared Intensity range must give gains the engine's sweep is sized for");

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
