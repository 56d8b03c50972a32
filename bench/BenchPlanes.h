// The content every benchmark works on: a glow mask that looks like a real layer's
// alpha (hard-edged shapes, soft ramps, thin strokes, holes, empty background),
// drawn deterministically so that every run and every baseline sees the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// A packed 8-bit plane, `width` bytes per row.
struct BytePlane {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> samples;
};

// The glow mask of a width × height layer; shapes scale with the plane, so every size
// has the same mix of edges. The same arguments give the same plane.
BytePlane MakeGlowMaskPlane(int32_t width, int32_t height);

// The same mask, built once per size and kept for the whole run.
const BytePlane& CachedGlowMaskPlane(int32_t width, int32_t height);

// Pixels as a benchmark counter, so that the table can divide by them.
inline double PixelCount(int32_t width, int32_t height) {
  return static_cast<double>(width) * static_cast<double>(height);
}

}  // namespace bench
