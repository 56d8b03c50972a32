// The divider's constants for one divisor.
#include "blur/InvariantDivider.h"

#include <cmath>

namespace lls {

InvariantDivider MakeInvariantDivider(int32_t divisor) {
  // |d| in unsigned, so that the most negative divisor has a magnitude too.
  const uint32_t magnitude = divisor < 0 ? 0u - static_cast<uint32_t>(divisor) : static_cast<uint32_t>(divisor);
  int32_t shiftLength = 0;
  for (uint32_t rest = magnitude - 1; rest != 0; rest >>= 1) {
    ++shiftLength;
  }
  if (shiftLength < 1) {
    shiftLength = 1;
  }
  const double twoTo32 = 4294967296.0;
  const double multiplier =
      std::floor(std::ldexp(1.0, 31 + shiftLength) / static_cast<double>(magnitude)) + 1.0 - twoTo32;
  return InvariantDivider{static_cast<int32_t>(multiplier), shiftLength - 1, divisor < 0 ? -1 : 0};
}

}  // namespace lls
