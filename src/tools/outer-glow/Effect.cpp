// Matching the module's declared parameters to the command line, and the module's own texts.
#include "Effect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <numeric>
#include <system_error>

#include "Platform.h"

namespace outerglow {
namespace {

// Where the parameters sit in the host's array; index 0 is the layer, which is not declared.
constexpr size_t kColourIndex = 1;
constexpr size_t kBlurIndex = 2;
constexpr size_t kIntensityIndex = 3;

std::string NameOf(const velmora::ParamRecord& param) {
  // The field holds up to 32 bytes and need not end in a zero.
  const char* end = std::find(std::begin(param.name), std::end(param.name), '\0');
  return std::string(std::begin(param.name), end);
}

std::string TypeName(int32_t type) {
  switch (type) {
    case velmora::kParamLayer: return "layer";
    case velmora::kParamFixedSlider: return "fixed slider";
    case velmora::kParamColour: return "colour";
    default: return "type " + std::to_string(type);
  }
}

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

// The parameter at `index` of the host's array, if the module declared it with type `type`.
const velmora::ParamRecord* Declared(const std::vector<velmora::ParamRecord>& params, size_t index, int32_t type,
                                     std::string* error) {
  if (params.size() < index || params[index - 1].type != type) {
    *error = "the module does not declare a " + TypeName(type) + " as parameter " + std::to_string(index) +
             "; outer-glow drives an effect whose parameters are Color, Blur and Intensity";
    return nullptr;
  }
  return &params[index - 1];
}

bool BindSlider(const velmora::ParamRecord& param, const std::optional<FixedOption>& option,
                const char* optionName, int32_t* value, std::string* error) {
  const velmora::FixedSliderValue& slider = param.u.slider;
  if (!option) {
    *value = slider.defaultValue;
    return true;
  }
  if (option->fixed < slider.validMin || option->fixed > slider.validMax) {
    *error = std::string(optionName) + " " + option->text + " is outside " + NameOf(param) + "'s range, " +
             FixedToDecimal(slider.validMin, slider.precision) + " to " +
             FixedToDecimal(slider.validMax, slider.precision);
    return false;
  }
  *value = option->fixed;
  return true;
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

bool BindSettings(const Options& options, const std::vector<velmora::ParamRecord>& params,
                  minihost::EffectSettings* settings, std::string* error, bool* usage) {
  *usage = false;
  const velmora::ParamRecord* colour = Declared(params, kColourIndex, velmora::kParamColour, error);
  const velmora::ParamRecord* blur = colour ? Declared(params, kBlurIndex, velmora::kParamFixedSlider, error) : nullptr;
  const velmora::ParamRecord* intensity =
      blur ? Declared(params, kIntensityIndex, velmora::kParamFixedSlider, error) : nullptr;
  if (intensity == nullptr) return false;

  minihost::EffectSettings bound;
  bound.colour = options.colour ? *options.colour : colour->u.colour.defaultColour;
  int32_t blurValue = 0;
  int32_t intensityValue = 0;
  if (!BindSlider(*blur, options.blur, "--blur", &blurValue, error) ||
      !BindSlider(*intensity, options.intensity, "--intensity", &intensityValue, error)) {
    *usage = true;
    return false;
  }
  bound.blur = blurValue;
  bound.intensity = intensityValue;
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
    text += "  " + std::to_string(i + 1) + " " + NameOf(param) + ": " + TypeName(param.type);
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
    std::error_code status;
    if (std::filesystem::is_regular_file(candidate, status)) return candidate;
    if (!looked->empty()) *looked += " and ";
    *looked += candidate.string();
  }
  return {};
}

}  // namespace outerglow
