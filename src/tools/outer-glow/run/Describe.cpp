// --describe: what the module registers and declares, as the tool prints it.
#include "run/Describe.h"

#include <cstdio>

#include "glow/ModuleText.h"
#include "glow/ValueText.h"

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

// A registered text is "localization key=default text"; the display name, which a host shows
// where it has no translation for the key, is the default text.
std::string DisplayName(const std::string& registered) {
  const size_t equals = registered.find('=');
  return equals == std::string::npos ? registered : registered.substr(equals + 1);
}

}  // namespace

std::string DescribeText(const std::vector<minihost::Registration>& effects,
                         const std::vector<velmora::ParamRecord>& params) {
  std::string text;
  for (const minihost::Registration& effect : effects) {
    text += "effect " + DisplayName(effect.name) + "\n";
    text += "  name:         " + DisplayName(effect.name) + "\n";
    text += "  match name:   " + effect.matchName + "\n";
    text += "  category:     " + DisplayName(effect.category) + "\n";
    text += "  entry point:  " + effect.entryPoint + "\n";
    text += "  kind:         " + KindText(effect.kind) + ", interface " + std::to_string(effect.interfaceVersion) +
            "." + std::to_string(effect.interfaceSubversion) + "\n";
  }
  text += "parameters (index 0 is the layer, provided by the host):\n";
  for (size_t i = 0; i < params.size(); ++i) {
    const velmora::ParamRecord& param = params[i];
    text += "  " + std::to_string(i + 1) + " " + minihost::DeclaredName(param) + ": " + glow::ParamTypeName(param.type);
    if (param.type == velmora::kParamColour) {
      text += ", value " + Hex(param.u.colour.colour) + ", default " + Hex(param.u.colour.defaultColour);
    } else if (param.type == velmora::kParamFixedSlider) {
      const velmora::FixedSliderValue& s = param.u.slider;
      const int places = s.precision;
      text += ", valid " + glow::FixedToDecimal(s.validMin, places) + " to " + glow::FixedToDecimal(s.validMax, places) +
              ", slider " + glow::FixedToDecimal(s.sliderMin, places) + " to " + glow::FixedToDecimal(s.sliderMax, places) +
              ", default " + glow::FixedToDecimal(s.defaultValue, places) + ", precision " + std::to_string(s.precision);
    }
    text += "\n";
  }
  return text;
}

}  // namespace outerglow
