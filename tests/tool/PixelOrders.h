// Pixels turned between RGBA and another byte order one byte at a time, the order spelt by its
// bytes' names ("argb": alpha, red, green, blue): the plain reference that tests making and
// reading raw frames, and of the finishing steps in each order, compare the faster code against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace outerglow {

// Where the channel named `letter` lies in an RGBA pixel.
inline size_t RgbaPlace(char letter) { return static_cast<size_t>(std::strchr("rgba", letter) - "rgba"); }

inline std::vector<uint8_t> RgbaAs(const char* order, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> pixels(rgba.size());
  for (size_t at = 0; at + 4 <= rgba.size(); at += 4) {
    for (size_t i = 0; i < 4; ++i) pixels[at + i] = rgba[at + RgbaPlace(order[i])];
  }
  return pixels;
}

inline std::vector<uint8_t> RgbaFrom(const char* order, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> rgba(pixels.size());
  for (size_t at = 0; at + 4 <= pixels.size(); at += 4) {
    for (size_t i = 0; i < 4; ++i) rgba[at + RgbaPlace(order[i])] = pixels[at + i];
  }
  return rgba;
}

}  // namespace outerglow
