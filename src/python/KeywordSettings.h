// render()'s keywords as the library's settings: each declared parameter's keyword and its alias
// from the table of names (glow/ParameterNames.h), and the render's own keywords (composite,
// background, canvas, render_scale, quality). A value's type is checked here (TypeError); its
// text is read by the library's readers, whose refusals name the keyword (ValueError).
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "glow/Settings.h"

namespace pyglow {

// The settings the keywords give; those not given keep their defaults (for the parameters, the
// module's declared ones). An unknown keyword is a TypeError, as Python raises for a function.
glow::Settings ReadKeywords(const pybind11::kwargs& keywords);

// render()'s signature line and the lines of its docstring that list the keywords.
std::string RenderSignature();
std::string KeywordHelp();

}  // namespace pyglow
