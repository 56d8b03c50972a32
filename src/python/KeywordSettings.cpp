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

// "  keyword            text", the text cut at spaces into lines of the docstring's width.
std::string Entry(const std::string& keyword, const std::string& text) {
  constexpr size_t kColumn = 21;
  constexpr size_t kWidth = 100;
  std::string entry = "  " + keyword;
  std::string line = entry.size() < kColumn ? entry + std::string(kColumn - entry.size(), ' ') : entry + " ";
  entry.clear();
  size_t at = 0;
  while (at < text.size()) {
    const size_t space = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, space - at);
    if (line.size() + word.size() > kWidth && line.size() > kColumn) {
      entry += line.substr(0, line.size() - 1) + "\n";
      line = std::string(kColumn, ' ');
    }
    line += word + " ";
    at = space + 1;
  }
  return entry + line.substr(0, line.size() - 1) + "\n";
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
    const std::string text = std::string(names.help) + ": " +
                             (names.kind == glow::ParameterKind::Colour
                                  ? "the tool's colour text ('#f80', 'ff8800', 'rgb(255, 136, 0)', 'orange') or (r, g, b)"
                                  : "a number or decimal text") +
                             "; None is the module's declared default";
    help += Entry(keywords, text);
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
