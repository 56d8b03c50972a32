// Signed division by an invariant integer (Granlund and Montgomery): the accumulating pass divides
// every tent sum by r·r with one 64-bit multiplication, two shifts and two additions.
#pragma once

#include <cstdint>

#include "blur/FixedPoint.h"

namespace lls {

// The constants for one divisor d ≠ 0, with l = max(1, bit length of |d| − 1), so 2^(l−1) < |d| ≤ 2^l.
// The true multiplier M = floor(2^(31+l) / |d|) + 1 lies in 2^31 + 1 ... 2^32, beyond a signed word,
// so it is kept as m = M − 2^32 and the 2^32 is added back as n after the multiplication.
struct InvariantDivider {
  int32_t multiplier;  // m = floor(2^(31+l) / |d|) + 1 − 2^32, in 1 − 2^31 ... 1
  int32_t postShift;   // l − 1
  int32_t sign;        // −1 for a negative divisor, else 0: the quotient is negated by (q ^ sign) − sign
};

// Computed once per pass, in double: 2^(31+l) / |d| is exact enough for a correct floor when |d| < 2^21.
InvariantDivider MakeInvariantDivider(int32_t divisor);

// trunc(n / d) for every 32-bit n (except INT32_MIN / −1).
inline int32_t DivideInvariant(int32_t n, const InvariantDivider& divider) {
  // Upper 32 bits of the 64-bit product n·m; |m| < 2^31, so this is at most |n| / 2 in magnitude.
  const int32_t high = static_cast<int32_t>((int64_t{n} * divider.multiplier) >> 32);
  // Adding n puts back the 2^32 taken out of M: high + n = floor(n·M / 2^32), and it cannot overflow.
  // Shifting by l − 1 more gives floor(n·M / 2^(31+l)): floor(n / |d|) for n ≥ 0, one less for n < 0.
  int32_t quotient = WrapAdd(high, n) >> divider.postShift;
  // So add the sign bit of n: the quotient then truncates toward zero.
  quotient = WrapAdd(quotient, static_cast<int32_t>(static_cast<uint32_t>(n) >> 31));
  return WrapSub(quotient ^ divider.sign, divider.sign);
}

}  // namespace lls
