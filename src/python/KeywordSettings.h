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

// render()'s signatures: as inspect.signature reads it (names and defaults, `self` first for a
// method), and with every argument's type, for help() and the docstring. And the lines of its
// docstring that list the keywords.
std::string RenderTextSignature(bool method);
std::string RenderTypedSignature();
std::string KeywordHelp();

}  // namespace pyglow
