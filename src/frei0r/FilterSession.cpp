// Opening the module once, and the parameters' explanations from what it declares.
#include "FilterSession.h"

#include "glow/Settings.h"
#include "glow/ValueText.h"

#ifndef OG_DEFAULT_MODULE_PLACES
#error "OG_DEFAULT_MODULE_PLACES names where the filter finds the module (cmake/DefaultModule.cmake)"
#endif

namespace ogfrei0r {
namespace {

// Where this filter was loaded from: the module's places are relative to its folder.
const char kThisFilter = 0;

constexpr char kCompositeName[] = "composite";
constexpr char kCompositeExplanation[] =
    "the frame over its glow (on), or the glow alone at the frame's size (off)";

std::string DecimalExplanation(const FilterParam& param) {
  if (param.declared == nullptr) {
    return std::string(param.names->help) +
           ": the value x the declared maximum, rounded half away from zero to 1/65536, clamped to its range";
  }
  const velmora::FixedSliderValue& slider = param.declared->u.slider;
  const std::string low = glow::FixedToDecimal(slider.validMin, slider.precision);
  const std::string high = glow::FixedToDecimal(slider.validMax, slider.precision);
  return std::string(param.names->help) + ": the value x " + high +
         ", rounded half away from zero to 1/65536, clamped to " + low + " to " + high + " (default " +
         glow::FixedToDecimal(slider.defaultValue, slider.precision) + ")";
}

FilterParam ParamOf(const glow::ParameterNames& names, const minihost::OpenedEffect* effect) {
  FilterParam param;
  param.names = &names;
  param.name = names.frei0rName;
  param.type = names.kind == glow::ParameterKind::Colour ? frei0r::kParamColor : frei0r::kParamDouble;
  if (effect != nullptr) {
    const int32_t index = minihost::DeclaredIndex(effect->params, names.declaredName);
    if (index > 0) param.declared = &effect->params[static_cast<size_t>(index) - 1];
  }
  param.explanation = param.type == frei0r::kParamColor
                          ? std::string(names.help) + ": each channel clamped to 0 to 1, x 255, rounded"
                          : DecimalExplanation(param);
  return param;
}

// The module opened from the places beside this filter, or null with why.
std::unique_ptr<minihost::OpenedEffect> OpenDefault(std::string* failure) {
  std::string error;
  const std::filesystem::path found =
      minihost::FindDefaultModule(&kThisFilter, {{OG_DEFAULT_MODULE_PLACES}}, "the frei0r filter", &error);
  if (found.empty()) {
    *failure = error;
    return nullptr;
  }
  std::unique_ptr<minihost::OpenedEffect> effect = minihost::OpenEffect(found.u8string(), &error);
  if (!effect) *failure = error;
  return effect;
}

}  // namespace

FilterSession MakeSession(std::unique_ptr<minihost::OpenedEffect> effect, std::string failure) {
  FilterSession session;
  session.failure = std::move(failure);
  // Every row of the table must bind to a declared parameter of its kind, as for any front end.
  minihost::EffectSettings bound;
  std::string error;
  bool usage = false;
  if (effect && !glow::BindSettings(glow::Settings{}, effect->params, &bound, &error, &usage)) {
    session.failure = effect->path + ": " + error;
    effect.reset();
  }
  session.effect = std::move(effect);
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    session.params.push_back(ParamOf(names, session.effect.get()));
  }
  FilterParam composite;
  composite.name = kCompositeName;
  composite.type = frei0r::kParamBool;
  composite.explanation = kCompositeExplanation;
  session.params.push_back(std::move(composite));
  return session;
}

const FilterSession& TheSession() {
  // Never destroyed: a host may still run a frame on another thread while the process exits.
  static const FilterSession* const session = [] {
    std::string failure;
    std::unique_ptr<minihost::OpenedEffect> effect = OpenDefault(&failure);
    return new FilterSession(MakeSession(std::move(effect), std::move(failure)));
  }();
  return *session;
}

}  // namespace ogfrei0r
