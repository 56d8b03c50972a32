// frei0r's values mapped onto the effect's: a double in 0...1 onto a slider's declared range, a
// colour of floats onto 8-bit channels, a bool of a double; and back, for a host that reads a
// parameter's value. Pure functions, so that their rounding is tested from worked examples.
#pragma once

#include <cstdint>

#include "Frei0rInterface.h"
#include "host/HostRecords.h"

namespace ogfrei0r {

// value x the slider's declared maximum, rounded half away from zero to 16.16 (as the tool rounds
// decimal text) and clamped to the declared range; NaN is the declared minimum.
int32_t SliderFromUnit(double value, const velmora::FixedSliderValue& slider);

// The slider's 16.16 value as a fraction of its declared maximum (0 when the maximum is 0 or less).
double UnitFromSlider(int32_t fixed, const velmora::FixedSliderValue& slider);

// Each channel clamped to 0...1 (NaN to 0), x 255, rounded half away from zero; alpha opaque.
velmora::Pixel PixelFromColor(const frei0r::Color& color);
frei0r::Color ColorFromPixel(const velmora::Pixel& pixel);

// On from 0.5 up, as frei0r's bool is 0.0 or 1.0 (NaN is off).
bool BoolFromValue(double value);

}  // namespace ogfrei0r
