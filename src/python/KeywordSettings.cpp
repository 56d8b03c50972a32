// Keywords mapped onto settings through the table of names, values through the library's readers.
#include "KeywordSettings.h"

#include <algorithm>
#include <optional>

#include "PythonValues.h"

namespace py = pybind11;

namespace pyglow {
namespace {

// A value the library refused: ValueError, its message already in the keyword's terms.
void Check(bool read, const std::string& error) {
  if (!read) throw py::value_error(error);
}

// The declared parameter whose keyword or alias is `keyword`, or null.
const glow::ParameterNames* ParameterOf(const std::string& keyword) {
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    if (keyword == names.keyword || (names.keywordAlias != nullptr && keyword == names.keywordAlias)) return &names;
  }
  return nullptr;
}

void ReadParameter(const glow::ParameterNames& names, const std::string& keyword, py::handle value,
                   glow::Settings* settings) {
  const std::optional<std::string> text = names.kind == glow::ParameterKind::Colour
                                              ? ColourText(value, keyword.c_str())
                                              : DecimalText(value, keyword.c_str());
  if (!text) return;  // None: the module's declared default
  glow::ParameterValue read;
  std::string error;
  Check(glow::ReadParameter(names, keyword, *text, &read, &error), error);
  settings->Give(std::move(read));
}

// One of render()'s own keywords; false if `keyword` is none of them.
bool ReadRenderKeyword(const std::string& keyword, py::handle value, glow::Settings* settings) {
  std::string error;
  if (keyword == "composite") {
    settings->composite = value.cast<bool>();
  } else if (keyword == "background") {
    const std::optional<std::string> text = ColourText(value, "background");
    velmora::Pixel colour{};
    if (text) {
      Check(glow::ReadColour(keyword, *text, &colour, &error), error);
      settings->background = colour;
    }
  } else if (keyword == "canvas") {
    Check(glow::ReadCanvas(keyword, value.cast<std::string>(), &settings->canvas, &error), error);
  } else if (keyword == "render_scale") {
    Check(glow::ReadRenderScale(keyword, RenderScaleText(value), &settings->scale, &error), error);
  } else if (keyword == "quality") {
    Check(glow::ReadQuality(keyword, value.cast<std::string>(), &settings->quality, &error), error);
  } else {
    return false;
  }
  return true;
}

}  // namespace

glow::Settings ReadKeywords(const py::kwargs& keywords) {
  glow::Settings settings;
  for (const auto& [key, value] : keywords) {
    const std::string keyword = py::str(key);
    if (const glow::ParameterNames* names = ParameterOf(keyword)) {
      ReadParameter(*names, keyword, value, &settings);
    } else if (!ReadRenderKeyword(keyword, value, &settings)) {
      throw py::type_error("render() got an unexpected keyword argument '" + keyword + "'");
    }
  }
  return settings;
}

std::string RenderSignature() {
  std::string signature = "render(layer, *";
  for (const glow::ParameterNames& names : glow::kParameterNames) signature += std::string(", ") + names.keyword + "=None";
  return signature + ", composite=False, background=None, canvas='effect', render_scale=(1, 1), quality='best')";
}

std::string KeywordHelp() {
  std::string help;
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    std::string keywords = names.keyword;
    if (names.keywordAlias != nullptr) keywords += " (or " + std::string(names.keywordAlias) + ")";
    keywords.resize(std::max<size_t>(keywords.size() + 1, 19), ' ');
    help += "  " + keywords + names.help + "; " +
            (names.kind == glow::ParameterKind::Colour
                 ? "the tool's colour text ('#f80', 'ff8800', 'rgb(255, 136, 0)', 'orange') or (r, g, b)"
                 : "a number or decimal text") +
            "; None is the module's declared default\n";
  }
  return help +
         "  composite          put the layer over its glow (straight-alpha over)\n"
         "  background         flatten the result onto this opaque colour\n"
         "  canvas             'effect' (the module's output), 'layer' (cut to the layer's canvas) or\n"
         "                     'even' (padded with transparent glow to even sides)\n"
         "  render_scale       (N, D), ((NX, DX), (NY, DY)) or 'N/D': the layer is at that resolution\n"
         "  quality            'best' or 'draft'\n";
}

}  // namespace pyglow
