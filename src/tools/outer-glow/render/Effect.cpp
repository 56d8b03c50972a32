// Matching the module's declared parameters to the command line, and the module's own texts.
#include "render/Effect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <numeric>

#include "platform/Platform.h"

namespace outerglow {
namespace {

std::string Hex(const velmora::Pixel& p) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X", p.red, p.green, p.blue);
  return text;
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// A kind code is four characters packed most significant first, like 0x65464B54 "eFKT".
std::string KindText(uint32_t kind) {
  std::string code;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((kind >> shift) & 0xFF);
    if (c < ' ' || c > '~') return Hex32(kind);
    code += c;
  }
  return "'" + code + "' (" + Hex32(kind) + ")";
}

// A registered text is "localization key=default text"; the display name is the default text.
std::string DisplayName(const std::string& registered) {
  const size_t equals = registered.find('=');
  return equals == std::string::npos ? registered : registered.substr(equals + 1);
}

int32_t DeclaredType(ParameterKind kind) {
  return kind == ParameterKind::Colour ? velmora::kParamColour : velmora::kParamFixedSlider;
}

// The declared parameter that `row` binds to, or null with the reason: the module must declare a
// parameter of that name and of the row's kind.
const velmora::ParamRecord* Declared(const std::vector<velmora::ParamRecord>& params, const ParameterOption& row,
                                     std::string* error) {
  const int32_t index = minihost::DeclaredIndex(params, row.declaredName);
  if (index == 0 || params[static_cast<size_t>(index) - 1].type != DeclaredType(row.kind)) {
    *error = std::string("the module declares no ") + ParamTypeName(DeclaredType(row.kind)) + " named " + row.declaredName +
             ", which --" + row.option + " sets";
    return nullptr;
  }
  return &params[static_cast<size_t>(index) - 1];
}

// The value `setting` gives the declared slider `param`, or false with the range it misses.
bool CheckSlider(const velmora::ParamRecord& param, const ParameterSetting& setting, std::string* error) {
  const velmora::FixedSliderValue& slider = param.u.slider;
  if (setting.fixed >= slider.validMin && setting.fixed <= slider.validMax) return true;
  *error = std::string("--") + setting.option->option + " " + setting.text + " is outside " +
           minihost::DeclaredName(param) + "'s range, " + FixedToDecimal(slider.validMin, slider.precision) + " to " +
           FixedToDecimal(slider.validMax, slider.precision);
  return false;
}

// A render scale in lowest terms, as a host hands it over: frame setup compares a side times the
// denominator with its cap, so 1000/2000 must arrive as 1/2 to give 1/2's image. The parser has
// made the numerator at least 1, so the divisor is never 0.
void Reduce(int32_t* numerator, uint32_t* denominator) {
  const uint32_t divisor = std::gcd(static_cast<uint32_t>(*numerator), *denominator);
  *numerator = static_cast<int32_t>(static_cast<uint32_t>(*numerator) / divisor);
  *denominator /= divisor;
}

}  // namespace

std::string ParamTypeName(int32_t type) {
  switch (type) {
    case velmora::kParamLayer: return "layer";
    case velmora::kParamFixedSlider: return "fixed slider";
    case velmora::kParamColour: return "colour";
    default: return "type " + std::to_string(type);
  }
}

bool BindSettings(const Options& options, const std::vector<velmora::ParamRecord>& params,
                  minihost::EffectSettings* settings, std::string* error, bool* usage) {
  *usage = false;
  minihost::EffectSettings bound;
  for (const ParameterOption& row : kParameterOptions) {
    const velmora::ParamRecord* param = Declared(params, row, error);
    if (param == nullptr) return false;
    const ParameterSetting* setting = options.parameter(row.option);
    if (setting == nullptr) continue;  // the host starts it from the declared default
    if (row.kind == ParameterKind::Colour) {
      bound.Set(row.declaredName, setting->colour);
      continue;
    }
    if (!CheckSlider(*param, *setting, error)) {
      *usage = true;
      return false;
    }
    bound.Set(row.declaredName, setting->fixed);
  }
  bound.downsampleXNum = options.scale.xNum;
  bound.downsampleXDen = options.scale.xDen;
  bound.downsampleYNum = options.scale.yNum;
  bound.downsampleYDen = options.scale.yDen;
  Reduce(&bound.downsampleXNum, &bound.downsampleXDen);
  Reduce(&bound.downsampleYNum, &bound.downsampleYDen);
  bound.quality = options.quality;
  *settings = bound;
  return true;
}

std::string DescribeText(const std::vector<minihost::Registration>& effects,
                         const std::vector<velmora::ParamRecord>& params) {
  std::string text;
  for (const minihost::Registration& effect : effects) {
    text += "effect " + DisplayName(effect.name) + "\n";
    text += "  name:         " + effect.name + "\n";
    text += "  match name:   " + effect.matchName + "\n";
    text += "  category:     " + effect.category + "\n";
    text += "  entry point:  " + effect.entryPoint + "\n";
    text += "  kind:         " + KindText(effect.kind) + ", interface " + std::to_string(effect.interfaceVersion) +
            "." + std::to_string(effect.interfaceSubversion) + "\n";
  }
  text += "parameters (index 0 is the layer, provided by the host):\n";
  for (size_t i = 0; i < params.size(); ++i) {
    const velmora::ParamRecord& param = params[i];
    text += "  " + std::to_string(i + 1) + " " + minihost::DeclaredName(param) + ": " + ParamTypeName(param.type);
    if (param.type == velmora::kParamColour) {
      text += ", value " + Hex(param.u.colour.colour) + ", default " + Hex(param.u.colour.defaultColour);
    } else if (param.type == velmora::kParamFixedSlider) {
      const velmora::FixedSliderValue& s = param.u.slider;
      const int places = s.precision;
      text += ", valid " + FixedToDecimal(s.validMin, places) + " to " + FixedToDecimal(s.validMax, places) +
              ", slider " + FixedToDecimal(s.sliderMin, places) + " to " + FixedToDecimal(s.sliderMax, places) +
              ", default " + FixedToDecimal(s.defaultValue, places) + ", precision " + std::to_string(s.precision);
    }
    text += "\n";
  }
  return text;
}

std::string ReplaceHostMarks(std::string text) {
  static const struct {
    const char* mark;
    const char* character;
  } kMarks[] = {{"#{cr}", "\n"}, {"#{rsquo}", "\xE2\x80\x99"}};
  for (const auto& entry : kMarks) {
    const size_t markLength = std::strlen(entry.mark);
    for (size_t at = text.find(entry.mark); at != std::string::npos;
         at = text.find(entry.mark, at + std::strlen(entry.character))) {
      text.replace(at, markLength, entry.character);
    }
  }
  return text;
}

std::filesystem::path FindDefaultModule(std::string* looked) {
  const std::filesystem::path self = ExecutablePath();
  if (self.empty()) {
    *looked = "(the tool cannot tell where its own executable lies)";
    return {};
  }
  // Both paths are relative to the tool's folder and fixed when the build is configured.
  const char* const candidates[] = {OG_MODULE_FROM_INSTALLED_TOOL, OG_MODULE_FROM_BUILT_TOOL};
  looked->clear();
  for (const char* relative : candidates) {
    const std::filesystem::path candidate = (self.parent_path() / std::filesystem::u8path(relative)).lexically_normal();
    if (IsFile(candidate.u8string())) return candidate;
    if (!looked->empty()) *looked += " and ";
    *looked += candidate.u8string();
  }
  return {};
}

}  // namespace outerglow
