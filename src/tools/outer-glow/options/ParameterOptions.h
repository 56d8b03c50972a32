// The effect parameters the tool sets from its command line: one row binds an option to the
// name a module declares a parameter under and to the kind of value it takes. Parsing, --help
// and the binding to the declared records all read this table; the ranges and defaults are the
// module's, learnt from what it declares.
#pragma once

#include <cstddef>
#include <iterator>

namespace outerglow {

enum class ParameterKind {
  Decimal,  // a fixed-point slider: decimal text rounded to 16.16
  Colour,   // a colour: any form ColourText.h reads
};

struct ParameterOption {
  const char* option;        // the long option, without "--"
  const char* alias;         // a second long option for the same parameter, or null
  const char* declaredName;  // the parameter's name as the module declares it
  ParameterKind kind;
  const char* valueName;     // the value's placeholder in --help
  const char* help;          // what the value means; --help adds where the range and default are
};

inline constexpr ParameterOption kParameterOptions[] = {
    {"blur", nullptr, "Blur", ParameterKind::Decimal, "PX", "Blur, decimal pixels of the full-resolution layer"},
    {"intensity", nullptr, "Intensity", ParameterKind::Decimal, "PCT", "Intensity, decimal percent"},
    {"color", "colour", "Color", ParameterKind::Colour, "COLOR", "glow colour"},
};

inline constexpr size_t kParameterOptionCount = std::size(kParameterOptions);

}  // namespace outerglow
