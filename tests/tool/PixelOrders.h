// Pixels turned between RGBA and ARGB byte order one byte at a time: the plain reference that
// tests making and reading raw frames compare the tool's faster conversions against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace outerglow {

inline void RgbaToArgbPixels(const uint8_t* from, uint8_t* to, size_t count) {
  for (size_t i = 0; i < count; ++i, from += 4, to += 4) {
    const uint8_t r = from[0], g = from[1], b = from[2], a = from[3];
    to[0] = a;
    to[1] = r;
    to[2] = g;
    to[3] = b;
  }
}

inline void ArgbToRgbaPixels(const uint8_t* from, uint8_t* to, size_t count) {
  for (size_t i = 0; i < count; ++i, from += 4, to += 4) {
    const uint8_t a = from[0], r = from[1], g = from[2], b = from[3];
    to[0] = r;
    to[1] = g;
    to[2] = b;
    to[3] = a;
  }
}

}  // namespace outerglow
