// render()'s keywords as the tool's options: each keyword's value arrives as the text its option
// takes and is parsed and bound by the tool's own code (ParseOptions, BindSettings), so a keyword
// accepts what its option accepts and is checked against the range the module declares.
// Knows nothing of Python; the values' texts come from PythonValues.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "MiniHost.h"
#include "options/Options.h"
#include "host/HostRecords.h"

namespace pyglow {

// Each value as its option's text; unset keeps the tool's default (for the parameters: the
// module's declared default).
struct KeywordTexts {
  std::optional<std::string> blur;
  std::optional<std::string> intensity;
  std::optional<std::string> color;
  std::optional<std::string> background;
  std::optional<std::string> renderScale;
  std::optional<std::string> quality;
  std::optional<std::string> canvas;
};

struct BoundKeywords {
  minihost::EffectSettings settings;  // every parameter set, the colour included
  std::optional<velmora::Pixel> background;
  outerglow::CanvasMode canvas = outerglow::CanvasMode::Effect;
};

// The host's settings for one render. On failure returns false with the tool's message in the
// keywords' names; `usage` tells whether a value was at fault (else the module's declarations).
bool BindKeywords(const KeywordTexts& texts, const std::vector<velmora::ParamRecord>& params, BoundKeywords* bound,
                  std::string* error, bool* usage);

}  // namespace pyglow
