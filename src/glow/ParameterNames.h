// The one table of names: for each parameter the module declares, what every front end calls it
// (the tool's option and its alias, the Python keyword and its alias, the frei0r and GEGL
// property names) and its help line. Front ends map their own vocabulary onto settings through
// it; the ranges and defaults are the module's, learnt from what it declares. Adding a
// parameter to the effect is the module's files and one row here.
#pragma once

#include <cstddef>
#include <iterator>

namespace glow {

enum class ParameterKind {
  Decimal,  // a fixed-point slider: decimal text rounded to 16.16
  Colour,   // a colour: any form ColourText.h reads
};

struct ParameterNames {
  const char* declaredName;  // the parameter's name as the module declares it
  ParameterKind kind;
  const char* option;        // the tool's long option, without "--"
  const char* optionAlias;   // a second long option for it, or null
  const char* valueName;     // the value's placeholder in the tool's --help
  const char* keyword;       // the Python keyword
  const char* keywordAlias;  // a second keyword for it, or null
  const char* frei0rName;    // the frei0r parameter name
  const char* geglName;      // the GEGL property name
  const char* help;          // what the value means, one line; front ends add where its range lies
};

inline constexpr ParameterNames kParameterNames[] = {
    {"Blur", ParameterKind::Decimal, "blur", nullptr, "PX", "blur", nullptr, "blur", "blur",
     "Blur, decimal pixels of the full-resolution layer"},
    {"Intensity", ParameterKind::Decimal, "intensity", nullptr, "PCT", "intensity", nullptr, "intensity", "intensity",
     "Intensity, decimal percent"},
    {"Color", ParameterKind::Colour, "color", "colour", "COLOR", "color", "colour", "color", "color", "glow colour"},
};

inline constexpr size_t kParameterNameCount = std::size(kParameterNames);

}  // namespace glow
