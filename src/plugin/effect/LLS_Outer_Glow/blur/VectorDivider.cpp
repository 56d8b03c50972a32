// The vector passes' divider constants, in exact 64-bit integer arithmetic.
#include "blur/VectorDivider.h"

#include "blur/FixedPoint.h"
#include "blur/TentParameters.h"

namespace lls {
namespace {

// 2^40 is 256 (the 8.8 numerator's factor) times 2^32 (the product's lower half, which is dropped).
constexpr int kNumeratorShift = kFixed8FractionBits + 32;

}  // namespace

bool IsVectorDivisor(int32_t divisor) {
  for (int32_t r = kMinRadius; r <= kMaxRadius; ++r) {
    if (r * r == divisor) {
      return true;
    }
  }
  return false;
}

VectorDivider MakeVectorDivider(int32_t divisor) {
  const auto d = static_cast<uint64_t>(divisor);
  int32_t prescale = 0;
  uint64_t multiplier = ((uint64_t{1} << kNumeratorShift) + d - 1) / d;
  while (multiplier >> 32 != 0) {
    ++prescale;
    multiplier = ((uint64_t{1} << (kNumeratorShift - prescale)) + d - 1) / d;
  }
  return {static_cast<uint32_t>(multiplier), prescale,
          static_cast<uint32_t>(kSampleMax) * static_cast<uint32_t>(divisor)};
}

}  // namespace lls
