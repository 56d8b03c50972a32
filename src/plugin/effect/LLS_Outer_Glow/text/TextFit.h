// Cutting texts to the fields they land in: between UTF-8 characters, and in a
// format between conversions, so that what the host writes always fits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lls {

// The values a format's "%ld" conversions take, in order.
struct FormatValues {
  const int32_t* values;
  int32_t count;
};

// How many leading bytes of `text` to keep so that what the host writes fits in
// `capacity` bytes with its terminating zero: the text itself when `values` is null,
// else the text formatted with `values` ("%ld" and "%%" only). Never keeps more than
// `sourceCapacity` - 1 bytes of `text`. Cuts only between whole UTF-8 characters
// and whole conversions. Both capacities must be at least 1.
size_t FittingLength(const char* text, size_t capacity, size_t sourceCapacity, const FormatValues* values);

// Writes into `format` (`capacity` bytes, at least 1, its terminating zero included) a format that
// formatText prints as `text` reads with "%%" taken as one "%": each "%%" is kept and every other
// '%' doubled, so that no conversion of `text` reaches the host. Stops before a unit that would not
// fit, never between the two signs of a "%%". Returns the bytes written before the zero.
size_t LiteralFormat(const char* text, char* format, size_t capacity);

// True when every '%' in `format` starts "%ld" or "%%" and "%ld" occurs at most
// `maxValues` times: a format the module can hand to formatText with that many values.
bool IsWholeNumberFormat(const char* format, int32_t maxValues);

}  // namespace lls
