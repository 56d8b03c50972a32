// Parameter kinds by name, and the host's text marks.
#include "glow/ModuleText.h"

#include <cstring>

#include "host/HostRecords.h"

namespace glow {

std::string ParamTypeName(int32_t type) {
  switch (type) {
    case velmora::kParamLayer: return "layer";
    case velmora::kParamFixedSlider: return "fixed slider";
    case velmora::kParamColour: return "colour";
    // A kind with no case above is still told apart by its number.
    default: return "type " + std::to_string(type);
  }
}

std::string ReplaceHostMarks(std::string text) {
  static const struct {
    const char* mark;
    const char* character;
  } kMarks[] = {{"#{cr}", "\n"}, {"#{rsquo}", "\xE2\x80\x99"}};
  for (const auto& entry : kMarks) {
    const size_t markLength = std::strlen(entry.mark);
    // The search goes on after the character just written, not past the mark's old length: in
    // "a#{cr}b" the mark at 1 shrinks to one byte and the next search starts at 2, on the "b".
    for (size_t at = text.find(entry.mark); at != std::string::npos;
         at = text.find(entry.mark, at + std::strlen(entry.character))) {
      text.replace(at, markLength, entry.character);
    }
  }
  return text;
}

}  // namespace glow
