// Whole numbers, decimals to 16.16 exactly and back, and render scales.
#include "glow/ValueText.h"

#include <limits>

#include "host/HostRecords.h"

namespace glow {
namespace {

// One unit in 16.16 fixed point.
constexpr int64_t kFixedOne = velmora::kFixedOne;
// 10^17 = 2^17 * 5^17, so a 17-digit fraction F scaled to 16.16 is F * 2^16 / 10^17 = F / (2 * 5^17).
// Every half-way point k + 1/2 of 16.16 is a multiple of 5^17 in units of 10^-17, so the first 17
// fraction digits decide the rounding exactly and later digits can be dropped.
constexpr int kExactFractionDigits = 17;
constexpr uint64_t kFractionPerFixedUnit = 2 * 762939453125ULL;  // 2 * 5^17, in units of 10^-17

bool ParseFraction(std::string_view text, int32_t* numerator, uint32_t* denominator) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  uint64_t num = 0;
  uint64_t den = 0;
  if (!ParseWholeNumber(text.substr(0, slash), std::numeric_limits<int32_t>::max(), &num)) return false;
  if (!ParseWholeNumber(text.substr(slash + 1), std::numeric_limits<uint32_t>::max(), &den)) return false;
  // A host only ever renders at full resolution or below it.
  if (num == 0 || num > den) return false;
  *numerator = static_cast<int32_t>(num);
  *denominator = static_cast<uint32_t>(den);
  return true;
}

}  // namespace

bool ParseWholeNumber(std::string_view text, uint64_t limit, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
    if (result > limit) return false;
  }
  *value = result;
  return true;
}

bool DecimalToFixedRoundHalfAway(std::string_view text, int32_t* fixed) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Whole part, held only while it can still fit: 16.16 holds magnitudes below 32768.
  constexpr uint64_t kWholeLimit = 1 << 15;
  uint64_t whole = 0;
  bool anyDigit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
    if (whole > kWholeLimit) return false;
    anyDigit = true;
  }
  uint64_t fraction = 0;  // the first kExactFractionDigits digits, in units of 10^-17
  if (i < text.size() && text[i] == '.') {
    ++i;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      if (digits < kExactFractionDigits) fraction = fraction * 10 + static_cast<uint64_t>(text[i] - '0');
      anyDigit = true;
    }
    for (; digits < kExactFractionDigits; ++digits) fraction *= 10;
  }
  if (!anyDigit || i != text.size()) return false;
  uint64_t fractionUnits = fraction / kFractionPerFixedUnit;
  const uint64_t remainder = fraction % kFractionPerFixedUnit;
  // Half or more of a unit rounds up in magnitude: half away from zero for either sign.
  if (2 * remainder >= kFractionPerFixedUnit) ++fractionUnits;
  const uint64_t magnitude = whole * static_cast<uint64_t>(kFixedOne) + fractionUnits;
  // INT32_MIN is the one magnitude that only a negative value reaches.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (magnitude > limit) return false;
  const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  *fixed = static_cast<int32_t>(value);
  return true;
}

bool IsDecimalNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool anyDigit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) anyDigit = true;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) anyDigit = true;
  }
  return anyDigit && i == text.size();
}

std::string FixedToDecimal(int32_t fixed, int places) {
  if (places < 0) places = 0;
  if (places > 9) places = 9;  // |2^31| * 10^9 still fits in 63 bits
  int64_t power = 1;
  for (int p = 0; p < places; ++p) power *= 10;
  const int64_t magnitude = fixed < 0 ? -int64_t{fixed} : int64_t{fixed};
  // |fixed| * 10^places / 2^16, halves away from zero.
  const int64_t scaled = (magnitude * power + kFixedOne / 2) / kFixedOne;
  std::string text = fixed < 0 && scaled != 0 ? "-" : "";
  text += std::to_string(scaled / power);
  if (places > 0) {
    std::string digits = std::to_string(scaled % power);
    text += "." + std::string(static_cast<size_t>(places) - digits.size(), '0') + digits;
  }
  return text;
}

bool ParseRenderScale(std::string_view text, RenderScale* scale) {
  RenderScale parsed;
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    if (!ParseFraction(text, &parsed.xNum, &parsed.xDen)) return false;
    parsed.yNum = parsed.xNum;
    parsed.yDen = parsed.xDen;
  } else if (!ParseFraction(text.substr(0, comma), &parsed.xNum, &parsed.xDen) ||
             !ParseFraction(text.substr(comma + 1), &parsed.yNum, &parsed.yDen)) {
    return false;
  }
  *scale = parsed;
  return true;
}

}  // namespace glow
