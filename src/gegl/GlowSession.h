// The effect behind the GEGL operation: the module opened once for the process, what it declares
// read per GEGL property (through the table of names, glow/ParameterNames.h), and the operation's
// values turned into the library's settings to plan and render a layer at a mipmap level.
#pragma once

#include <cstdint>
#include <string>

#include "MiniHost.h"
#include "glow/Finish.h"
#include "glow/ParameterNames.h"
#include "glow/Settings.h"

namespace geglglow {

// Opens the default effect module, once for the process; later calls give the first outcome.
// False with why, for the operation to say once and stay unregistered.
bool OpenOnce(std::string* error);

// A slider as the module declares it, in its own units.
struct DeclaredSlider {
  double minimum = 0;  // the valid range
  double maximum = 0;
  double sliderMinimum = 0;  // the range a host's slider shows
  double sliderMaximum = 0;
  double defaultValue = 0;
  int digits = 0;  // decimal places a host shows
};

// What the module declares for the parameter whose GEGL property is `geglName` (a row of the
// table): its name as a label, a slider's range and default, a colour's default as "#rrggbb".
// Valid once OpenOnce has succeeded.
const char* DeclaredLabel(const char* geglName);
DeclaredSlider Slider(const char* geglName);
const char* DeclaredColour(const char* geglName);
// The row's help line, for the property's description.
const char* Help(const char* geglName);

// The operation's property values: for each row of the table, a decimal or a colour (bytes as
// written, opaque), and whether the layer goes over its glow.
struct OperationValues {
  double decimal[glow::kParameterNameCount] = {};
  velmora::Pixel colour[glow::kParameterNameCount] = {};
  bool composite = true;
};

// The settings for these values at mipmap level `level` (render scale 1/2^level), bound to the
// module's parameters. False with why.
bool BindValues(const OperationValues& values, int level, glow::Settings* settings,
                minihost::EffectSettings* bound, std::string* error);

// Where a layer of this size at this level goes: the output's size and the layer's place in it.
bool Plan(const minihost::EffectSettings& bound, int32_t layerWidth, int32_t layerHeight,
          glow::ResultGeometry* geometry, std::string* error);

// The layer's glow, with the layer over it where the settings composite: `outcome->glow` at the
// output's size, the layer's top-left at (originX, originY) of it, in the layer's byte order.
// Renders on the process's worker pool; `layer` is consumed. False with why.
bool Render(const glow::Settings& settings, const minihost::EffectSettings& bound, minihost::RgbaImage* layer,
            minihost::RenderOutcome* outcome, std::string* error);

}  // namespace geglglow
