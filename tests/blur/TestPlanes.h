// Small named 8-bit planes for the blur tests: impulses, solids, ramps and noise, packed row after row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace blurtest {

// Builds repeatable test planes: a kind picks the per-pixel formula, and the caller's generator
// supplies the randomness, so the same generator state gives the same plane again within one
// standard library.
enum class PlaneKind { kImpulse, kSolid, kRampAcross, kRampDown, kDiagonal, kNoise, kSparseMask };
// Kept by hand beside the enum: a new kind must be added here too, or loops over this array miss
// it.
inline constexpr PlaneKind kAllPlaneKinds[] = {PlaneKind::kImpulse,  PlaneKind::kSolid, PlaneKind::kRampAcross,
                                               PlaneKind::kRampDown, PlaneKind::kDiagonal, PlaneKind::kNoise,
                                               PlaneKind::kSparseMask};

inline const char* PlaneKindName(PlaneKind kind) {
  switch (kind) {
    case PlaneKind::kImpulse: return "impulse";
    case PlaneKind::kSolid: return "solid";
    case PlaneKind::kRampAcross: return "ramp across";
    case PlaneKind::kRampDown: return "ramp down";
    case PlaneKind::kDiagonal: return "diagonal";
    case PlaneKind::kNoise: return "noise";
    case PlaneKind::kSparseMask: return "sparse mask";
  }
  return "?";
}

// A width × height plane of the given kind; `rng` places the impulse and draws the noise.
inline std::vector<uint8_t> MakePlane(PlaneKind kind, int width, int height, std::mt19937& rng) {
  std::vector<uint8_t> plane(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Draws int because the standard does not allow uint8_t as this distribution's type.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int value = 0;
      switch (kind) {
        case PlaneKind::kImpulse: value = 0; break;
        case PlaneKind::kSolid: value = 255; break;
        // Width 5 gives 0, 63, 127, 191, 255; a single column divides by 1 and stays 0.
        case PlaneKind::kRampAcross: value = (x * 255) / (width > 1 ? width - 1 : 1); break;
        case PlaneKind::kRampDown: value = 255 - (y * 255) / (height > 1 ? height - 1 : 1); break;
        // Steps by 37 per diagonal and wraps: x + y = 6 gives 222, 7 gives 3.
        case PlaneKind::kDiagonal: value = ((x + y) * 37) % 256; break;
        case PlaneKind::kNoise: value = byte(rng); break;
        // 40 of the 256 equally likely draws pass, so about 16% of pixels are set.
        case PlaneKind::kSparseMask: value = byte(rng) < 40 ? 255 : 0; break;
      }
      plane[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(value);
    }
  }
  // Both sides must be at least 1 here, since a distribution's lower bound may not exceed its
  // upper.
  if (kind == PlaneKind::kImpulse) {
    const int x = std::uniform_int_distribution<int>(0, width - 1)(rng);
    const int y = std::uniform_int_distribution<int>(0, height - 1)(rng);
    plane[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 255;
  }
  return plane;
}

}  // namespace blurtest
