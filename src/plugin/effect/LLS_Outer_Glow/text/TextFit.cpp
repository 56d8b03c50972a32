// Walks a text in units that must stay whole (a UTF-8 character, a conversion)
// and stops before the first unit whose output would not fit.
#include "text/TextFit.h"

namespace lls {
namespace {

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

// Bytes of the UTF-8 character starting at `text`: the lead byte and the continuation
// bytes it announces, as far as they are there. A stray byte is a unit of its own.
size_t CharacterLength(const char* text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t announced = 1;
  if ((lead & 0xE0u) == 0xC0u) {
    announced = 2;
  } else if ((lead & 0xF0u) == 0xE0u) {
    announced = 3;
  } else if ((lead & 0xF8u) == 0xF0u) {
    announced = 4;
  }
  size_t length = 1;
  while (length < announced && IsContinuationByte(static_cast<unsigned char>(text[length]))) {
    ++length;
  }
  return length;
}

// Characters "%ld" prints for `value`, the sign included.
size_t DecimalLength(int32_t value) {
  // Widened so that the magnitude of INT32_MIN is representable.
  int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
  size_t length = value < 0 ? 2 : 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++length;
  }
  return length;
}

bool StartsWith(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

}  // namespace

size_t FittingLength(const char* text, size_t capacity, size_t sourceCapacity, const FormatValues* values) {
  size_t kept = 0;     // bytes of `text` kept so far
  size_t written = 0;  // bytes the host writes for them
  int32_t nextValue = 0;
  while (text[kept] != '\0') {
    size_t unit = 0;
    size_t output = 0;
    if (values != nullptr && StartsWith(text + kept, "%ld")) {
      unit = 3;
      output = nextValue < values->count ? DecimalLength(values->values[nextValue]) : 0;
      ++nextValue;
    } else if (values != nullptr && StartsWith(text + kept, "%%")) {
      unit = 2;
      output = 1;
    } else {
      unit = CharacterLength(text + kept);
      output = unit;
    }
    if (written + output > capacity - 1 || kept + unit > sourceCapacity - 1) break;
    kept += unit;
    written += output;
  }
  return kept;
}

size_t LiteralFormat(const char* text, char* format, size_t capacity) {
  size_t written = 0;
  for (const char* at = text; *at != '\0'; ++at) {
    // A '%' goes out as "%%": a "%%" of the text takes both its signs, a lone one gains one.
    const size_t unit = *at == '%' ? 2 : 1;
    if (written + unit > capacity - 1) break;
    if (*at == '%') {
      format[written++] = '%';
      if (at[1] == '%') ++at;
    }
    format[written++] = *at;
  }
  format[written] = '\0';
  return written;
}

bool IsWholeNumberFormat(const char* format, int32_t maxValues) {
  int32_t conversions = 0;
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') continue;
    if (StartsWith(at, "%%")) {
      ++at;
    } else if (StartsWith(at, "%ld")) {
      if (++conversions > maxValues) return false;
      at += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace lls
