// The division of the vector accumulating passes: floor(256 · T / d) for the tent sums T of a
// radius r and d = r·r, as one 32 × 32 → 64-bit product whose upper half is the quotient.
//
// With M = ceil(2^(40 − p) / d), (T · 2^p) · M = 2^40 · T / d + T · 2^p · e / d for some 0 ≤ e < d, so
// the upper half, floor of that over 2^32, is floor(256 · T / d) plus an error term below
// 255·d · 2^p · d / (d · 2^32) = 255 · d · 2^p / 2^32, for every T from 0 to 255·d. The quotient's
// fraction is at most (d − 1) / d, so the floor stays exact while that term is below 1 / d, that is
// while 255 · d² · 2^p < 2^32. p is the least shift that keeps M below 2^32, so 2^p ≤ 512 / d and the
// condition holds for every d below 32896; the engine's d go up to 2500. The tests check the identity
// for every r·r and every T it can meet.
//
// The vector passes divide their sums as they are: every one is a tent sum, at most 255·d
// (AccumulateRowGroups.h), the range in which the identity above holds.
#pragma once

#include <cstdint>

namespace lls {

// The largest p of the engine's divisors: 2^p ≤ 512 / d with d ≥ 4 (at r = 2, where p is 7).
inline constexpr int32_t kMaxVectorPrescale = 7;

struct VectorDivider {
  uint32_t multiplier;  // M = ceil(2^(40 − p) / d), below 2^32
  int32_t prescale;     // p, 0 ... 7 for the engine's divisors
  uint32_t heldSum;     // 255·d, the largest tent sum of the radius, where the quotient is 65280
};

// True for the divisors the vector form serves: r·r with r from 2 to 50.
bool IsVectorDivisor(int32_t divisor);

// The constants for one divisor that IsVectorDivisor accepts.
VectorDivider MakeVectorDivider(int32_t divisor);

}  // namespace lls
