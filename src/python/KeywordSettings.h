// render()'s arguments as the library's settings: the layer, by position or as layer=; each
// declared parameter's keyword and its alias from the table of names (glow/ParameterNames.h); and
// the render's own keywords (composite, background, canvas, render_scale, quality, pixel_format).
// A value's type is checked here (TypeError); its text is read by the library's readers, whose
// refusals name the keyword (ValueError). A misspelt keyword or a value given by position is a
// TypeError of a line that names it and the keyword it may have meant, never the array it came with.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "MiniHost.h"
#include "glow/Settings.h"

namespace pyglow {

// What render()'s arguments ask for: the layer as given, the settings (those not given keep their
// defaults, for the parameters the module's declared ones) and the layer's and result's order.
struct RenderArguments {
  pybind11::object layer;
  glow::Settings settings;
  minihost::PixelOrder order = minihost::PixelOrder::Rgba;
};

// `function` names the caller in the messages ("render", "Effect.render").
RenderArguments ReadArguments(const char* function, const pybind11::args& positional, const pybind11::kwargs& keywords);

// render()'s signature as an inspect.Signature, which inspect.signature and help() show: `self`
// first for a method, the layer, then every keyword with its type and default; it returns
// `resultType`. And the lines of its docstring that list the keywords.
pybind11::object RenderSignature(bool method, pybind11::handle resultType);
std::string KeywordHelp();

}  // namespace pyglow
