// The two per-call rules of the blur driver: the integer tent radius from the blur distance,
// and the vertical scale (16.16) from the intensity percentage.
#pragma once

#include <cstdint>

#include "blur/FixedPoint.h"

namespace lls {

// The tent has 2r − 1 taps; the radius always lies in this range.
inline constexpr int32_t kMinRadius = 2;
inline constexpr int32_t kMaxRadius = 50;

// Highest intensity the effect offers: 600 %, in 16.16.
inline constexpr int32_t kMaxIntensity = 600 * kFixed16One;

// Added to the 16.16 blur before the shift: a fraction of at least 2/65536 rounds up to the next sample.
inline constexpr int32_t kRadiusRoundUp = kFixed16One - 2;

// floor((blur + 65534) / 65536), held to 2 ... 50. The sum wraps in 32 bits as the shift expects, so a
// blur within 65534 of the 32-bit maximum comes out as radius 2; the host's blur never gets near that.
constexpr int32_t RadiusFromBlur(int32_t blur) {
  const int32_t radius = WrapAdd(blur, kRadiusRoundUp) >> kFixed16FractionBits;
  if (radius < kMinRadius) {
    return kMinRadius;
  }
  if (radius > kMaxRadius) {
    return kMaxRadius;
  }
  return radius;
}

// 65536 − trunc(intensity / −100.0): for intensity ≥ 0 this is 1.0 + intensity / 100 rounded down,
// so 0 % keeps the sum as it is and 100 % doubles it. |intensity / 100| < 2^25, so the result fits.
constexpr int32_t ScaleFromIntensity(int32_t intensity) {
  return kFixed16One - static_cast<int32_t>(static_cast<double>(intensity) / -100.0);
}

}  // namespace lls
