// Benchmark names are "Family/WIDTHxHEIGHT[/rRADIUS]"; bench/format_table.py reads
// them back, so every family builds its names here.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

inline constexpr int32_t kRadii[] = {2, 5, 25, 50};

struct FrameSize {
  int32_t width;
  int32_t height;
};
inline constexpr FrameSize kFrameSizes[] = {{1920, 1080}, {3840, 2160}, {7680, 4320}};
// The frame of the glow mask, render and OpenCV separable-filter comparisons.
inline constexpr FrameSize kUhd = {3840, 2160};
// The frame and Blur of the tool's batch, where the PNG encoding is weighed against a render.
inline constexpr FrameSize kToolFrame = {1920, 1080};
inline constexpr int32_t kToolBlur = 5;

// 16.16 one: a blur of r · kFixedOne derives radius r exactly.
inline constexpr int32_t kFixedOne = 65536;

inline std::string BenchName(const char* family, FrameSize size) {
  return std::string(family) + "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
}
inline std::string BenchName(const char* family, FrameSize size, int32_t radius) {
  return BenchName(family, size) + "/r" + std::to_string(radius);
}

}  // namespace bench
