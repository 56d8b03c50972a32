// A plain tent blur written straight from its end-to-end result formulas, to check the engine
// against: direct tent sums with samples outside the plane counting as 0, 64-bit arithmetic, no
// plans and no running sums. Slow on purpose. Header only and standalone, so that render tests,
// benchmarks and fuzzers can use it too. Valid for intensities from 0 to 600 %.
//
//   radius        r = floor((blur + 65534) / 65536), the sum taken as a signed 32-bit value, held to 2 ... 50
//   scale         S = 65536 − trunc(intensity / −100.0)
//   gain          trunc(S · 2^−16 / (r·r) · 2^20 + 0.5), in double, in that order
//   intermediate  I = min(65280, floor(256 · H / (r·r))), H the horizontal tent sum of the plane
//   destination   D = min(255, ((V >> 8) · gain + 524288) >> 20), V the vertical tent sum of I
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

inline int32_t ReferenceRadius(int32_t blur) {
  int64_t biased = int64_t{blur} + 65534;
  if (biased > INT32_MAX) {
    biased -= int64_t{1} << 32;  // the engine adds in 32 bits
  }
  const auto radius = static_cast<int64_t>(std::floor(static_cast<double>(biased) / 65536.0));
  return static_cast<int32_t>(std::clamp<int64_t>(radius, 2, 50));
}

inline int32_t ReferenceScale(int32_t intensity) {
  return 65536 - static_cast<int32_t>(std::trunc(static_cast<double>(intensity) / -100.0));
}

inline int32_t ReferenceGain(int32_t scale, int32_t radius) {
  const double area = static_cast<double>(radius * radius);
  return static_cast<int32_t>(std::trunc(static_cast<double>(scale) / 65536.0 / area * 1048576.0 + 0.5));
}

// T(x) = sum over |k| < r of (r − |k|) · line[(x + k) · step], samples outside 0 ... length − 1 being 0.
template <class Sample>
int64_t ReferenceTentSum(const Sample* line, ptrdiff_t step, int length, int x, int radius) {
  int64_t sum = 0;
  for (int k = 1 - radius; k < radius; ++k) {
    const int at = x + k;
    if (at >= 0 && at < length) {
      sum += int64_t{radius - std::abs(k)} * line[at * step];
    }
  }
  return sum;
}

inline uint16_t ReferenceIntermediateSample(int64_t tentSum, int radius) {
  return static_cast<uint16_t>(std::min<int64_t>(65280, 256 * tentSum / (int64_t{radius} * radius)));
}

inline uint8_t ReferenceDestinationSample(int64_t tentSum, int32_t gain) {
  return static_cast<uint8_t>(std::min<int64_t>(255, ((tentSum / 256) * gain + 524288) / 1048576));
}

// The packed width × height intermediate plane (row after row) of a packed 8-bit plane.
inline std::vector<uint16_t> ReferenceIntermediate(const uint8_t* plane, int width, int height, int radius) {
  std::vector<uint16_t> intermediate(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = plane + static_cast<ptrdiff_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      intermediate[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          ReferenceIntermediateSample(ReferenceTentSum(row, 1, width, x, radius), radius);
    }
  }
  return intermediate;
}

// The packed destination plane of the vertical pass over a packed intermediate plane.
inline std::vector<uint8_t> ReferenceGainPlane(const uint16_t* intermediate, int width, int height, int radius,
                                               int32_t gain) {
  std::vector<uint8_t> destination(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      destination[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          ReferenceDestinationSample(ReferenceTentSum(intermediate + x, width, height, y, radius), gain);
    }
  }
  return destination;
}

// The blurred, amplified packed width × height plane; `blur` and `intensity` are 16.16.
inline std::vector<uint8_t> ReferenceTentBlur(const uint8_t* plane, int width, int height, int32_t blur,
                                              int32_t intensity) {
  const int32_t radius = ReferenceRadius(blur);
  const std::vector<uint16_t> intermediate = ReferenceIntermediate(plane, width, height, radius);
  return ReferenceGainPlane(intermediate.data(), width, height, radius,
                            ReferenceGain(ReferenceScale(intensity), radius));
}

}  // namespace reference
