// The module's own words as people read them: the kind of a declared parameter, and the about
// text with the host's text marks turned into characters.
#pragma once

#include <cstdint>
#include <string>

namespace glow {

// A declared parameter's kind: "layer", "fixed slider", "colour".
std::string ParamTypeName(int32_t type);

// The host's text marks turned into characters: "#{cr}" a line break, "#{rsquo}" U+2019 in UTF-8.
std::string ReplaceHostMarks(std::string text);

}  // namespace glow
