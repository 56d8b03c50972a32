// A render's settings as values, whichever front end gave them: the effect's parameters (each a
// row of ParameterNames.h, checked against the range the module declares once it is loaded), the
// render scale and quality the host hands the module, and what is done with the glow afterwards
// (the layer over it, the canvas, a background). Each reader takes the text a front end was given
// and the name the front end calls the value by, so that every refusal reads "<name> takes ...,
// not '<text>'" in that front end's own words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MiniHost.h"
#include "glow/Canvas.h"
#include "glow/ParameterNames.h"
#include "glow/ValueText.h"
#include "host/HostRecords.h"

namespace glow {

// The quality the host hands the module: 1 renders at best quality, 0 as a draft.
inline constexpr int32_t kQualityBest = 1;
inline constexpr int32_t kQualityDraft = 0;

// A value given to one declared parameter, as a front end read it.
struct ParameterValue {
  const ParameterNames* names = nullptr;  // its row of kParameterNames
  std::string name;                       // what the front end calls it ("--blur", "blur")
  std::string text;                       // the value as given, for messages
  int32_t fixed = 0;          // Decimal: 16.16; a number past 16.16 stands at its nearer end
  velmora::Pixel colour{};    // Colour: opaque
};

struct Settings {
  std::vector<ParameterValue> parameters;  // those given, in table order; the others keep the module's default
  RenderScale scale;
  int32_t quality = kQualityBest;
  bool composite = false;                  // the layer over its glow
  std::optional<velmora::Pixel> background;  // flattened onto this opaque colour
  CanvasMode canvas = CanvasMode::Effect;

  // The value given to the parameter of this row, or null.
  const ParameterValue* parameter(const ParameterNames& names) const;
  // Gives a parameter its value; a later value for the same parameter replaces the earlier.
  void Give(ParameterValue value);
};

// The readers: each true with the value, or false with "<name> takes ..., not '<text>'".
bool ReadParameter(const ParameterNames& names, const std::string& name, const std::string& text,
                   ParameterValue* value, std::string* error);
bool ReadColour(const std::string& name, const std::string& text, velmora::Pixel* colour, std::string* error);
bool ReadRenderScale(const std::string& name, const std::string& text, RenderScale* scale, std::string* error);
bool ReadQuality(const std::string& name, const std::string& text, int32_t* quality, std::string* error);
bool ReadCanvas(const std::string& name, const std::string& text, CanvasMode* canvas, std::string* error);
// A pixel order by its bytes' names, lower case: rgba, bgra or argb.
bool ReadPixelOrder(const std::string& name, const std::string& text, minihost::PixelOrder* order, std::string* error);

// The host's settings for `settings`: every row of kParameterNames bound by name to the parameter
// the module declares (of the row's kind), its value the one given if any (a slider's checked
// against the range the module declares for it), else the declared default; the render scale in
// lowest terms, as a host hands it over. On failure returns false; `usage` tells whether a value
// was at fault ("<name> <text> is outside Blur's range, 0.0 to 50.0") or the module (a parameter
// the table names that it does not declare).
bool BindSettings(const Settings& settings, const std::vector<velmora::ParamRecord>& declared,
                  minihost::EffectSettings* bound, std::string* error, bool* usage);

}  // namespace glow
