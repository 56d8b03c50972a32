// The numbers settings are written in, whoever writes them: whole numbers, decimals to and from
// the effect's 16.16 fixed point, and render scales.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glow {

// A whole number of decimal digits, at most `limit`. False for other text, the value untouched.
bool ParseWholeNumber(std::string_view text, uint64_t limit, uint64_t* value);

// Decimal text ("12", "-0.5", "+3.", ".25") to signed 16.16 fixed point, rounded to nearest with
// halves away from zero, exactly for any number of digits. False for other text or a magnitude
// that 16.16 cannot hold.
bool DecimalToFixedRoundHalfAway(std::string_view text, int32_t* fixed);

// True for text that DecimalToFixedRoundHalfAway reads as a number, whether or not 16.16 holds it.
bool IsDecimalNumber(std::string_view text);

// A 16.16 value as decimal text with `places` digits after the point, rounded half away from zero.
std::string FixedToDecimal(int32_t fixed, int places);

// The resolution the layer is at, as the host hands it to the module: a fraction per axis.
struct RenderScale {
  int32_t xNum = 1;
  uint32_t xDen = 1;
  int32_t yNum = 1;
  uint32_t yDen = 1;
};

// "N/D" for both axes or "NX/DX,NY/DY"; every part a whole number, 1 <= N <= D.
bool ParseRenderScale(std::string_view text, RenderScale* scale);

}  // namespace glow
