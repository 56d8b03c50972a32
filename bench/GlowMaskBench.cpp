// BuildGlowMask on frames of 1080p, UHD and 8K, called directly with the handful of host services it
// uses (BenchHost.h).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchHost.h"
#include "BenchNames.h"
#include "BenchPlanes.h"
#include "BenchSuites.h"
#include "render/GlowMask.h"

namespace bench {
namespace {

void GlowMask(benchmark::State& state, FrameSize size, int32_t radius) {
  BenchHost host;
  const std::vector<uint8_t> pristine = MakeFrame(size);
  std::vector<uint8_t> frame = pristine;
  velmora::PixelBuffer buffer = FrameBuffer(frame, size);
  // One call outside the timing fills the pool with the three blocks.
  if (lls::BuildGlowMask(host.input, host.output, radius * kFixedOne, 0, buffer) != 0) {
    state.SkipWithError("BuildGlowMask failed");
    return;
  }
  for (auto _ : state) {
    // Every call blurs the original mask, not the previous call's glow.
    state.PauseTiming();
    std::memcpy(frame.data(), pristine.data(), frame.size());
    state.ResumeTiming();
    benchmark::DoNotOptimize(lls::BuildGlowMask(host.input, host.output, radius * kFixedOne, 0, buffer));
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = PixelCount(size.width, size.height);
}

}  // namespace

void RegisterGlowMaskBenchmarks() {
  for (const FrameSize size : kFrameSizes) {
    for (const int32_t radius : {5, 50}) {
      benchmark::RegisterBenchmark(BenchName("BuildGlowMask", size, radius).c_str(), GlowMask, size, radius)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace bench
