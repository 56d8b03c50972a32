// The vector passes' divider constants, in exact 64-bit integer arithmetic, made by the compiler for
// every radius: the accumulating passes ask for them once per row group.
#include "blur/VectorDivider.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "blur/FixedPoint.h"
#include "blur/TentParameters.h"

namespace lls {
namespace {

// 2^40 is 256 (the 8.8 numerator's factor) times 2^32 (the product's lower half, which is dropped).
constexpr int kNumeratorShift = kFixed8FractionBits + 32;

constexpr VectorDivider DividerOf(int32_t divisor) {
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

// Entry r holds the constants of r·r; the entries below kMinRadius are never read.
constexpr std::array<VectorDivider, kMaxRadius + 1> kDividers = [] {
  std::array<VectorDivider, kMaxRadius + 1> dividers{};
  for (int32_t r = kMinRadius; r <= kMaxRadius; ++r) {
    dividers[static_cast<size_t>(r)] = DividerOf(r * r);
  }
  return dividers;
}();

// r where the divisor is r·r for one of the engine's radii, otherwise 0.
int32_t RadiusOfSquare(int32_t divisor) {
  if (divisor < kMinRadius * kMinRadius || divisor > kMaxRadius * kMaxRadius) {
    return 0;
  }
  // A double holds every such divisor exactly and its square root is correctly rounded: exact where
  // the divisor is a square, and below the next whole number where it is not.
  const auto r = static_cast<int32_t>(std::sqrt(static_cast<double>(divisor)));
  return r * r == divisor ? r : 0;
}

}  // namespace

bool IsVectorDivisor(int32_t divisor) { return RadiusOfSquare(divisor) != 0; }

VectorDivider MakeVectorDivider(int32_t divisor) {
  return kDividers[static_cast<size_t>(RadiusOfSquare(divisor))];
}

}  // namespace lls
