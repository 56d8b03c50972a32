// Arguments mapped onto settings through the table of names, values through the library's readers.
#include "KeywordSettings.h"

#include <pybind11/eval.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <numeric>
#include <optional>
#include <vector>

#include "PythonValues.h"
#include "glow/NearestName.h"

namespace py = pybind11;

namespace pyglow {
namespace {

// A value the library refused: ValueError, its message already in the keyword's terms.
void Check(bool read, const std::string& error) {
  // `error` arrives by reference, so it is read only after the reader in the same call has filled
  // it. Taken by value, it could be copied while still empty, as the order in which arguments are
  // evaluated is not fixed.
  if (!read) throw py::value_error(error);
}

// The declared parameter whose keyword or alias is `keyword`, or null.
const glow::ParameterNames* ParameterOf(const std::string& keyword) {
  // Iterates by reference because the address returned must lie inside the table: ReadArguments
  // subtracts the table's start from it to get the parameter's index.
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    if (keyword == names.keyword || (names.keywordAlias != nullptr && keyword == names.keywordAlias)) return &names;
  }
  // Null is no error yet: ReadArguments goes on to look among the render's own keywords.
  return nullptr;
}

// Two stages: the value becomes text according to the parameter's kind, then the library parses
// that text. `keyword` is the name the caller wrote, so a message about an alias speaks of the
// alias.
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

void ReadComposite(const std::string& keyword, py::handle value, RenderArguments* read) {
  // A non-empty str is true in Python, so composite='False' would turn the option on; text is
  // refused before the truth test.
  if (py::isinstance<py::str>(value)) throw py::type_error(keyword + " takes True or False, not " + ShortRepr(value));
  const int truth = PyObject_IsTrue(value.ptr());  // -1: its __bool__ raised
  // Passes on the exception Python already holds, such as the one a numpy array of several
  // elements raises when asked for its truth.
  if (truth < 0) throw py::error_already_set();
  read->settings.composite = truth == 1;
}

void ReadBackground(const std::string& keyword, py::handle value, RenderArguments* read) {
  const std::optional<std::string> text = ColourText(value, keyword.c_str());
  // None leaves the background unset, which Render tests when it decides whether the module's
  // output can be returned as it stands.
  if (!text) return;
  velmora::Pixel colour{};
  std::string error;
  Check(glow::ReadColour(keyword, *text, &colour, &error), error);
  read->settings.background = colour;
}

// The reader writes straight into the settings. If it refuses the word, Check throws and the whole
// RenderArguments goes with it, so no half-read settings reach a render.
void ReadCanvas(const std::string& keyword, py::handle value, RenderArguments* read) {
  std::string error;
  Check(glow::ReadCanvas(keyword, WordText(value, keyword.c_str()), &read->settings.canvas, &error), error);
}

void ReadRenderScale(const std::string& keyword, py::handle value, RenderArguments* read) {
  std::string error;
  Check(glow::ReadRenderScale(keyword, RenderScaleText(value), &read->settings.scale, &error), error);
}

void ReadQuality(const std::string& keyword, py::handle value, RenderArguments* read) {
  std::string error;
  Check(glow::ReadQuality(keyword, WordText(value, keyword.c_str()), &read->settings.quality, &error), error);
}

void ReadPixelFormat(const std::string& keyword, py::handle value, RenderArguments* read) {
  std::string error;
  // The order is kept beside the settings, not in them, because Render hands it to the host as an
  // argument of its own.
  Check(glow::ReadPixelOrder(keyword, WordText(value, keyword.c_str()), &read->order, &error), error);
}

// render()'s own keywords, after the parameters' in its signature.
struct OwnKeyword {
  const char* keyword;
  // Python source that RenderSignature evaluates, so a word needs its own quotes inside the text:
  // "'best'" gives the str best. It is only shown; the default in effect is the one
  // RenderArguments starts with, and the two must be kept in agreement.
  const char* defaultText;  // as both signatures show it
  // Also evaluated as Python, with just the builtins and Literal in scope; another name here would
  // raise while the module is being imported.
  const char* type;         // as the typed signature shows it
  const char* help;
  // One shape for all the readers, so that ReadArguments can call the entry it found without
  // knowing which keyword it is.
  void (*read)(const std::string& keyword, py::handle value, RenderArguments* read);
};

// The order of the entries is the order in the signature, the docstring and the list of accepted
// keywords. A new entry appears in all three and is dispatched by ReadArguments with no further
// change.
constexpr OwnKeyword kOwnKeywords[] = {
    {"composite", "False", "bool", "put the layer over its glow (straight-alpha over)", ReadComposite},
    {"background", "None", "str | tuple[int, int, int] | None", "flatten the result onto this opaque colour",
     ReadBackground},
    {"canvas", "'effect'", "Literal['effect', 'layer', 'even']",
     "'effect' (the module's output), 'layer' (cut to the layer's canvas) or 'even' (padded with transparent glow "
     "to even sides)",
     ReadCanvas},
    {"render_scale", "(1, 1)", "tuple[int, int] | tuple[tuple[int, int], tuple[int, int]] | str",
     "(N, D), ((NX, DX), (NY, DY)) or 'N/D': the layer is at that resolution", ReadRenderScale},
    {"quality", "'best'", "Literal['best', 'draft']", "'best' or 'draft'", ReadQuality},
    {"pixel_format", "'rgba'", "Literal['rgba', 'bgra', 'argb']",
     "'rgba', 'bgra' (OpenCV's order) or 'argb': the layer's channel order, and the result's", ReadPixelFormat},
};

const char* ParameterType(const glow::ParameterNames& names) {
  return names.kind == glow::ParameterKind::Colour ? "str | tuple[int, int, int] | None" : "float | str | None";
}

// Every keyword render() takes, in its signature's order, aliases beside their keywords.
std::vector<std::string> AllKeywords() {
  // The layer is in the list from the start, so the list is never empty; RaiseUnknownKeyword
  // relies on that when it takes the front element.
  std::vector<std::string> keywords{"layer"};
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    keywords.emplace_back(names.keyword);
    if (names.keywordAlias != nullptr) keywords.emplace_back(names.keywordAlias);
  }
  for (const OwnKeyword& own : kOwnKeywords) keywords.emplace_back(own.keyword);
  return keywords;
}

// The keyword `given` most likely meant: the nearest within a typing slip, its case aside, or else
// one that holds it whole ('scale' for render_scale); none if nothing is that near.
std::optional<std::string> NearestKeyword(const std::string& given) {
  std::string lower = given;
  // The cast to unsigned char matters for names outside ASCII: their UTF-8 bytes can be negative
  // as char, and std::tolower is undefined for such values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<std::string> keywords = AllKeywords();
  const std::string nearest = glow::NearestName(lower, {keywords.begin(), keywords.end()});
  if (!nearest.empty()) return nearest;
  constexpr size_t kShortestPart = 3;
  // One or two letters occur inside too many keywords to point at one: 'r' alone is in both layer
  // and render_scale.
  if (lower.size() < kShortestPart) return std::nullopt;
  for (const std::string& keyword : keywords) {
    // Looks both ways, so a part ('format' in pixel_format) and an extended name ('canvas_mode'
    // around canvas) can each match. With several matches the first in signature order wins.
    if (keyword.find(lower) != std::string::npos || lower.find(keyword) != std::string::npos) return keyword;
  }
  return std::nullopt;
}

[[noreturn]] void RaiseUnknownKeyword(const char* function, const std::string& keyword) {
  std::string message = std::string(function) + "() got an unexpected keyword argument '" + keyword + "'";
  if (const std::optional<std::string> nearest = NearestKeyword(keyword)) {
    message += "; did you mean '" + *nearest + "'?";
  } else {
    const std::vector<std::string> keywords = AllKeywords();
    // Starts from the first keyword and joins from the second on, so the list has no leading
    // comma.
    message += "; it takes " + std::accumulate(std::next(keywords.begin()), keywords.end(), keywords.front(),
                                               [](std::string list, const std::string& k) { return list + ", " + k; });
  }
  throw py::type_error(message);
}

// A value given by position after the layer (the first of them, if several). A number was most
// likely meant for the first keyword of the signature, as a call listing them in order means it.
[[noreturn]] void RaisePositional(const char* function, const py::args& positional) {
  // Index 0 is the layer, so this needs at least two positional values, which ReadArguments checks
  // before calling.
  const std::string value = ShortRepr(positional[1]);
  std::string message = std::string(function) + "() takes only the layer by position, not " + value + " after it";
  const py::object real = py::module_::import("numbers").attr("Real");
  // bool is a subclass of int and so counts as a Real; it is excluded because True was hardly
  // meant as the first parameter's number.
  if (py::isinstance(positional[1], real) && !py::isinstance<py::bool_>(positional[1])) {
    message += "; did you mean " + std::string(glow::kParameterNames[0].keyword) + "=" + value + "?";
  } else {
    message += "; give it by keyword";
  }
  throw py::type_error(message);
}

// "  keyword            text", the text cut at spaces into lines of the docstring's width.
std::string Entry(const std::string& keyword, const std::string& text) {
  constexpr size_t kColumn = 21;
  constexpr size_t kWidth = 100;
  std::string entry = "  " + keyword;
  // "  render_scale" has 14 characters and gets 7 spaces to reach column 21. A name that already
  // fills the column gets one space, and its text starts further right.
  std::string line = entry.size() < kColumn ? entry + std::string(kColumn - entry.size(), ' ') : entry + " ";
  entry.clear();
  size_t at = 0;
  while (at < text.size()) {
    // After the last space find returns npos; the minimum turns that into the end of the text, so
    // the last word is taken too.
    const size_t space = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, space - at);
    // The second condition keeps a line that holds nothing but padding from being broken off: a
    // word too long for the width then stands on its own line, not after a blank one.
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

RenderArguments ReadArguments(const char* function, const py::args& positional, const py::kwargs& keywords) {
  RenderArguments read;
  // Checked before the keywords are read, so a misplaced value is reported ahead of a fault in a
  // keyword.
  if (positional.size() > 1) RaisePositional(function, positional);
  if (positional.size() == 1) read.layer = positional[0];
  // One slot for each declared parameter, null until its keyword or alias is met.
  const glow::ParameterNames* given[glow::kParameterNameCount] = {};
  for (const auto& [key, value] : keywords) {
    const std::string keyword = py::str(key);
    if (keyword == "layer") {
      // This tests whether a layer object is held, not its Python truth, so layer=None counts as
      // given and an array is never asked for its truth value.
      if (read.layer) throw py::type_error(std::string(function) + "() got the layer both by position and as layer=");
      read.layer = py::reinterpret_borrow<py::object>(value);
    } else if (const glow::ParameterNames* names = ParameterOf(keyword)) {
      const glow::ParameterNames*& earlier = given[names - glow::kParameterNames];
      if (earlier != nullptr) {
        // Keywords in one call are distinct, so a second hit on the same parameter means both its
        // names were used; the alias therefore cannot be null here.
        throw py::type_error(std::string(function) + "() got " + names->keyword + " and " + names->keywordAlias +
                             ", two names of one parameter: give one");
      }
      // Recorded before the value is read, so a name given as None still counts and its other name
      // is refused beside it.
      earlier = names;
      ReadParameter(*names, keyword, value, &read.settings);
    } else {
      const OwnKeyword* own = std::find_if(std::begin(kOwnKeywords), std::end(kOwnKeywords),
                                           [&](const OwnKeyword& k) { return keyword == k.keyword; });
      // Does not return, so `own` is a real entry in the call below.
      if (own == std::end(kOwnKeywords)) RaiseUnknownKeyword(function, keyword);
      own->read(keyword, value, &read);
    }
  }
  if (!read.layer) {
    throw py::type_error(std::string(function) + "() missing the layer, an H x W x 4 uint8 array");
  }
  return read;
}

py::object RenderSignature(bool method, py::handle resultType) {
  using namespace pybind11::literals;
  const py::object parameter = py::module_::import("inspect").attr("Parameter");
  const py::object positional = parameter.attr("POSITIONAL_OR_KEYWORD");
  // The types' and defaults' text as values: builtins, and Literal.
  py::dict names;
  // Python's eval adds the builtins to a globals dict that lacks them, so str, tuple and the like
  // resolve without being listed.
  names["Literal"] = py::module_::import("typing").attr("Literal");
  py::list parameters;
  if (method) parameters.append(parameter("self", positional));
  // By name: the alias's own text would list every form numpy takes in help().
  parameters.append(parameter("layer", positional, "annotation"_a = "numpy.typing.ArrayLike"));
  const auto add = [&](const char* keyword, const char* type, const char* defaultText) {
    // Evaluating yields real objects: "(1, 1)" becomes a tuple and "None" becomes None, which is
    // what inspect and help() then show.
    parameters.append(parameter(keyword, parameter.attr("KEYWORD_ONLY"), "default"_a = py::eval(py::str(defaultText), names),
                                "annotation"_a = py::eval(py::str(type), names)));
  };
  for (const glow::ParameterNames& entry : glow::kParameterNames) {
    add(entry.keyword, ParameterType(entry), "None");
    if (entry.keywordAlias != nullptr) add(entry.keywordAlias, ParameterType(entry), "None");
  }
  for (const OwnKeyword& own : kOwnKeywords) add(own.keyword, own.type, own.defaultText);
  // inspect.Signature raises ValueError when a name occurs twice or a positional parameter follows
  // a keyword-only one, so a keyword repeated across the two tables stops the import.
  return py::module_::import("inspect").attr("Signature")(parameters, "return_annotation"_a = resultType);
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
    // A parameter and its alias share one entry, while the signature lists them separately.
    help += Entry(keywords, text);
  }
  for (const OwnKeyword& own : kOwnKeywords) help += Entry(own.keyword, own.help);
  return help;
}

}  // namespace pyglow
