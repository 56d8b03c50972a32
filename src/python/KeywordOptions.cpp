// The keywords handed to the tool's option parser and settings binder, its messages renamed.
#include "KeywordOptions.h"

#include "render/Effect.h"

namespace pyglow {
namespace {

struct KeywordOption {
  const char* keyword;
  const char* option;
  std::optional<std::string> KeywordTexts::*text;
};
const KeywordOption kKeywordOptions[] = {
    {"blur", "--blur", &KeywordTexts::blur},
    {"intensity", "--intensity", &KeywordTexts::intensity},
    {"color", "--color", &KeywordTexts::color},
    {"background", "--background", &KeywordTexts::background},
    {"render_scale", "--render-scale", &KeywordTexts::renderScale},
    {"quality", "--quality", &KeywordTexts::quality},
    {"canvas", "--canvas", &KeywordTexts::canvas},
};

// The tool's message, which starts with the option it is about, calling it by its keyword (the
// value quoted later in the message stays as it was given).
std::string InKeywordTerms(std::string message) {
  for (const KeywordOption& entry : kKeywordOptions) {
    const std::string option = std::string(entry.option) + " ";
    if (message.rfind(option, 0) == 0) return entry.keyword + message.substr(option.size() - 1);
  }
  return message;
}

}  // namespace

bool BindKeywords(const KeywordTexts& texts, const std::vector<velmora::ParamRecord>& params, BoundKeywords* bound,
                  std::string* error, bool* usage) {
  // --describe stands for "no files": the parser then asks for no input and no output.
  std::vector<std::string> args{"--describe"};
  for (const KeywordOption& entry : kKeywordOptions) {
    const std::optional<std::string>& text = texts.*entry.text;
    if (!text) continue;
    args.push_back(entry.option);
    args.push_back(*text);
  }
  outerglow::Options options;
  if (!outerglow::ParseOptions(args, &options, error)) {
    *error = InKeywordTerms(*error);
    *usage = true;
    return false;
  }
  if (!outerglow::BindSettings(options, params, &bound->settings, error, usage)) {
    *error = InKeywordTerms(*error);
    return false;
  }
  bound->background = options.background;
  bound->canvas = options.canvas;
  return true;
}

}  // namespace pyglow
