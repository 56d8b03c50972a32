// Reading each kind of setting, and binding the parameters to what the module declares.
#include "glow/Settings.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "glow/ColourText.h"
#include "glow/ModuleText.h"

namespace glow {
namespace {

bool Refuse(const std::string& name, const std::string& what, const std::string& text, std::string* error) {
  *error = name + " takes " + what + ", not '" + text + "'";
  return false;
}

int32_t DeclaredType(ParameterKind kind) {
  return kind == ParameterKind::Colour ? velmora::kParamColour : velmora::kParamFixedSlider;
}

// The declared parameter that `names` binds to, or null with the reason: the module must declare a
// parameter of that name and of the row's kind.
const velmora::ParamRecord* Declared(const std::vector<velmora::ParamRecord>& declared, const ParameterNames& names,
                                     std::string* error) {
  const int32_t index = minihost::DeclaredIndex(declared, names.declaredName);
  if (index == 0 || declared[static_cast<size_t>(index) - 1].type != DeclaredType(names.kind)) {
    *error = "the module declares no " + ParamTypeName(DeclaredType(names.kind)) + " named " + names.declaredName;
    return nullptr;
  }
  return &declared[static_cast<size_t>(index) - 1];
}

// Whether the slider value lies in the declared range; false with the range it misses.
bool CheckSlider(const velmora::ParamRecord& param, const ParameterValue& value, std::string* error) {
  const velmora::FixedSliderValue& slider = param.u.slider;
  if (value.fixed >= slider.validMin && value.fixed <= slider.validMax) return true;
  *error = value.name + " " + value.text + " is outside " + minihost::DeclaredName(param) + "'s range, " +
           FixedToDecimal(slider.validMin, slider.precision) + " to " +
           FixedToDecimal(slider.validMax, slider.precision);
  return false;
}

// A render scale in lowest terms, as a host hands it over: frame setup compares a side times the
// denominator with its cap, so 1000/2000 must arrive as 1/2 to give 1/2's image. The reader has
// made the numerator at least 1, so the divisor is never 0.
void Reduce(int32_t* numerator, uint32_t* denominator) {
  const uint32_t divisor = std::gcd(static_cast<uint32_t>(*numerator), *denominator);
  *numerator = static_cast<int32_t>(static_cast<uint32_t>(*numerator) / divisor);
  *denominator /= divisor;
}

}  // namespace

const ParameterValue* Settings::parameter(const ParameterNames& names) const {
  for (const ParameterValue& value : parameters) {
    if (value.names == &names) return &value;
  }
  return nullptr;
}

void Settings::Give(ParameterValue value) {
  // Rows of one table: their addresses are in table order, which the list keeps.
  parameters.erase(std::remove_if(parameters.begin(), parameters.end(),
                                  [&](const ParameterValue& given) { return given.names == value.names; }),
                   parameters.end());
  const auto before = std::find_if(parameters.begin(), parameters.end(),
                                   [&](const ParameterValue& given) { return given.names > value.names; });
  parameters.insert(before, std::move(value));
}

bool ReadParameter(const ParameterNames& names, const std::string& name, const std::string& text,
                   ParameterValue* value, std::string* error) {
  ParameterValue read;
  read.names = &names;
  read.name = name;
  read.text = text;
  if (names.kind == ParameterKind::Colour) {
    if (!ReadColour(name, text, &read.colour, error)) return false;
  } else if (!DecimalToFixedRoundHalfAway(text, &read.fixed)) {
    if (!IsDecimalNumber(text)) return Refuse(name, "a decimal number", text, error);
    // A number past what 16.16 holds is past every range a module declares: it stands at the
    // nearer end of 16.16 so that the range check names the range, as for any other number.
    read.fixed = text[0] == '-' ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  }
  *value = std::move(read);
  return true;
}

bool ReadColour(const std::string& name, const std::string& text, velmora::Pixel* colour, std::string* error) {
  if (ParseColour(text, colour)) return true;
  return Refuse(name, std::string("a colour as ") + ColourForms(), text, error);
}

bool ReadRenderScale(const std::string& name, const std::string& text, RenderScale* scale, std::string* error) {
  if (ParseRenderScale(text, scale)) return true;
  return Refuse(name, "N/D or NX/DX,NY/DY with whole numbers 1 <= N <= D", text, error);
}

bool ReadQuality(const std::string& name, const std::string& text, int32_t* quality, std::string* error) {
  if (text != "best" && text != "draft") return Refuse(name, "best or draft", text, error);
  *quality = text == "best" ? kQualityBest : kQualityDraft;
  return true;
}

bool ReadCanvas(const std::string& name, const std::string& text, CanvasMode* canvas, std::string* error) {
  static constexpr struct {
    const char* name;
    CanvasMode mode;
  } kModes[] = {{"effect", CanvasMode::Effect}, {"layer", CanvasMode::Layer}, {"even", CanvasMode::Even}};
  for (const auto& mode : kModes) {
    if (text == mode.name) {
      *canvas = mode.mode;
      return true;
    }
  }
  return Refuse(name, "effect, layer or even", text, error);
}

bool ReadPixelOrder(const std::string& name, const std::string& text, minihost::PixelOrder* order, std::string* error) {
  static constexpr struct {
    const char* name;
    minihost::PixelOrder order;
  } kOrders[] = {{"rgba", minihost::PixelOrder::Rgba}, {"bgra", minihost::PixelOrder::Bgra}, {"argb", minihost::PixelOrder::Argb}};
  for (const auto& known : kOrders) {
    if (text == known.name) {
      *order = known.order;
      return true;
    }
  }
  return Refuse(name, "rgba, bgra or argb", text, error);
}

bool BindSettings(const Settings& settings, const std::vector<velmora::ParamRecord>& declared,
                  minihost::EffectSettings* bound, std::string* error, bool* usage) {
  *usage = false;
  minihost::EffectSettings result;
  for (const ParameterNames& names : kParameterNames) {
    const velmora::ParamRecord* param = Declared(declared, names, error);
    if (param == nullptr) return false;
    const ParameterValue* value = settings.parameter(names);
    if (value == nullptr) continue;  // the host starts it from the declared default
    if (names.kind == ParameterKind::Colour) {
      result.Set(names.declaredName, value->colour);
      continue;
    }
    if (!CheckSlider(*param, *value, error)) {
      *usage = true;
      return false;
    }
    result.Set(names.declaredName, value->fixed);
  }
  result.downsampleXNum = settings.scale.xNum;
  result.downsampleXDen = settings.scale.xDen;
  result.downsampleYNum = settings.scale.yNum;
  result.downsampleYDen = settings.scale.yDen;
  Reduce(&result.downsampleXNum, &result.downsampleXDen);
  Reduce(&result.downsampleYNum, &result.downsampleYDen);
  result.quality = settings.quality;
  *bound = result;
  return true;
}

}  // namespace glow
