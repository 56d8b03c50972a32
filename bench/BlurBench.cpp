// The blur engine against its floor and its competitors, on the same glow mask:
// memcpy of the frame's 4·W·H bytes, TentBlurPlane whole and through its ring, the naive reference, and
// OpenCV's box∘box (padded and unpadded) and separable tent on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "BenchNames.h"
#include "BenchPlanes.h"
#include "BenchSuites.h"
#include "OpenCvTent.h"
#include "reference/ReferenceTentBlur.h"
#include "blur/TentBlurPlane.h"
#include "blur/VectorLevel.h"

namespace bench {
namespace {

// Sizes the naive reference runs at: it costs O(r) per sample, so one frame size is enough.
constexpr FrameSize kReferenceSize = {1920, 1080};

void CountPixels(benchmark::State& state, FrameSize size) {
  state.counters["pixels"] = PixelCount(size.width, size.height);
}

// The floor: what it costs to touch every byte of the frame once in and once out.
void Memcpy(benchmark::State& state, FrameSize size) {
  const size_t bytes = 4 * static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
  // Both buffers are written once up front so that no page is first touched inside the loop.
  std::vector<uint8_t> from(bytes, 0x5A);
  std::vector<uint8_t> to(bytes, 0xA5);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  CountPixels(state, size);
}

// The engine on the glow mask, the result in its own plane, so that every iteration blurs the same
// content: TentBlurPlane with its inner loops at `level`, every intermediate row written.
void TentBlur(benchmark::State& state, FrameSize size, int32_t radius, lls::VectorLevel level) {
  const BytePlane& mask = CachedGlowMaskPlane(size.width, size.height);
  std::vector<uint8_t> source = mask.samples;
  std::vector<uint8_t> destination(source.size(), 1);
  std::vector<uint16_t> intermediate(source.size(), 1);
  std::vector<uint32_t> scratch(2 * static_cast<size_t>(std::max(size.width, size.height)), 1);
  const lls::PlaneRef sourcePlane{source.data(), size.width};
  const lls::PlaneRef intermediatePlane{intermediate.data(), 2 * size.width};
  const lls::PlaneRef destinationPlane{destination.data(), size.width};
  const lls::PlaneRect rect{0, 0, static_cast<int16_t>(size.height), static_cast<int16_t>(size.width)};
  for (auto _ : state) {
    lls::TentBlurPlaneAtLevel(level, radius * kFixedOne, 0, sourcePlane, intermediatePlane, destinationPlane, rect,
                              rect, scratch.data());
    benchmark::ClobberMemory();
  }
  CountPixels(state, size);
}

// The form for callers that want only the result, as OpenCV's box∘box gives only its result: the
// intermediate rows in a ring that stays in the caches.
void TentBlurThroughRing(benchmark::State& state, FrameSize size, int32_t radius) {
  const BytePlane& mask = CachedGlowMaskPlane(size.width, size.height);
  std::vector<uint8_t> source = mask.samples;
  std::vector<uint8_t> destination(source.size(), 1);
  const int32_t ringRows = lls::TentBlurRingRows(radius * kFixedOne, size.width, size.height);
  std::vector<uint16_t> ring(static_cast<size_t>(ringRows) * static_cast<size_t>(size.width), 1);
  std::vector<uint32_t> scratch(2 * static_cast<size_t>(size.width), 1);
  const lls::PlaneRect rect{0, 0, static_cast<int16_t>(size.height), static_cast<int16_t>(size.width)};
  for (auto _ : state) {
    lls::TentBlurPlaneThroughRing(radius * kFixedOne, 0, {source.data(), size.width}, {ring.data(), 2 * size.width},
                                  {destination.data(), size.width}, rect, rect, scratch.data());
    benchmark::ClobberMemory();
  }
  CountPixels(state, size);
}

void Reference(benchmark::State& state, FrameSize size, int32_t radius) {
  const BytePlane& mask = CachedGlowMaskPlane(size.width, size.height);
  for (auto _ : state) {
    std::vector<uint8_t> blurred =
        reference::ReferenceTentBlur(mask.samples.data(), size.width, size.height, radius * kFixedOne, 0);
    benchmark::DoNotOptimize(blurred.data());
  }
  CountPixels(state, size);
}

cv::Mat MaskMat(FrameSize size) {
  const BytePlane& mask = CachedGlowMaskPlane(size.width, size.height);
  // A copy that OpenCV owns; the cached plane stays untouched.
  return cv::Mat(size.height, size.width, CV_8UC1, const_cast<uint8_t*>(mask.samples.data())).clone();
}

void OpenCvBoxBoxPadded(benchmark::State& state, FrameSize size, int32_t radius) {
  const cv::Mat source = MaskMat(size);
  cv::Mat padded, scratch, result;
  for (auto _ : state) {
    cv::Mat tent = PaddedBoxBoxTent(source, padded, scratch, result, radius);
    benchmark::DoNotOptimize(tent.data);
    benchmark::ClobberMemory();
  }
  CountPixels(state, size);
}

void OpenCvBoxBox(benchmark::State& state, FrameSize size, int32_t radius) {
  const cv::Mat source = MaskMat(size);
  cv::Mat scratch, result;
  for (auto _ : state) {
    BoxBoxTent(source, scratch, result, radius);
    benchmark::DoNotOptimize(result.data);
    benchmark::ClobberMemory();
  }
  CountPixels(state, size);
}

void OpenCvSepFilter(benchmark::State& state, FrameSize size, int32_t radius) {
  const cv::Mat source = MaskMat(size);
  const cv::Mat kernel = TentKernel(radius);
  cv::Mat result;
  for (auto _ : state) {
    SepFilterTent(source, kernel, result);
    benchmark::DoNotOptimize(result.data);
    benchmark::ClobberMemory();
  }
  CountPixels(state, size);
}

}  // namespace

void RegisterBlurBenchmarks() {
  for (const FrameSize size : kFrameSizes) {
    benchmark::RegisterBenchmark(BenchName("Memcpy", size).c_str(), Memcpy, size)->Unit(benchmark::kMillisecond);
  }
  for (const FrameSize size : kFrameSizes) {
    for (const int32_t radius : kRadii) {
      benchmark::RegisterBenchmark(BenchName("TentBlurPlane", size, radius).c_str(), TentBlur, size, radius,
                                   lls::BestVectorLevel())
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(BenchName("TentBlurRing", size, radius).c_str(), TentBlurThroughRing, size, radius)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(BenchName("CvBoxBoxPadded", size, radius).c_str(), OpenCvBoxBoxPadded, size,
                                   radius)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(BenchName("CvBoxBox", size, radius).c_str(), OpenCvBoxBox, size, radius)
          ->Unit(benchmark::kMillisecond);
    }
  }
  // The engine held to its plain C++ and SSE2 loops, beside the default (the best level this
  // processor runs), on the UHD frame.
  for (const lls::LevelPasses& forced : lls::VectorLevels()) {
    if (!forced.runs || forced.level == lls::BestVectorLevel()) {
      continue;
    }
    const std::string family = std::string("TentBlurPlane") + forced.name;
    for (const int32_t radius : kRadii) {
      benchmark::RegisterBenchmark(BenchName(family.c_str(), kUhd, radius).c_str(), TentBlur, kUhd, radius,
                                   forced.level)
          ->Unit(benchmark::kMillisecond);
    }
  }
  // The separable filter costs O(r) per sample: the target compares it on the UHD frame only.
  for (const int32_t radius : kRadii) {
    benchmark::RegisterBenchmark(BenchName("CvSepFilter2D", kUhd, radius).c_str(), OpenCvSepFilter, kUhd, radius)
        ->Unit(benchmark::kMillisecond);
  }
  for (const int32_t radius : kRadii) {
    benchmark::RegisterBenchmark(BenchName("Reference", kReferenceSize, radius).c_str(), Reference, kReferenceSize,
                                 radius)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace bench
