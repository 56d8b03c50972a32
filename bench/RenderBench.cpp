// A whole Render through the loaded module, as the tool and a host drive it: the stand-in
// host's FrameSetup, output buffer, layer copy, FilterMain(Render) and the conversion of
// the output to RGBA. The layer is sized so that the output is exactly the UHD frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchNames.h"
#include "BenchPlanes.h"
#include "BenchSuites.h"
#include "MiniHost.h"

namespace bench {
namespace {

// The output is the layer plus 1 plus twice the blur on each axis.
minihost::RgbaImage MakeLayer(FrameSize output, int32_t blur) {
  minihost::RgbaImage layer;
  layer.width = output.width - 1 - 2 * blur;
  layer.height = output.height - 1 - 2 * blur;
  const BytePlane& mask = CachedGlowMaskPlane(layer.width, layer.height);
  layer.pixels.resize(4 * mask.samples.size());
  for (size_t i = 0; i < mask.samples.size(); ++i) {
    layer.pixels[4 * i] = 0xE0;
    layer.pixels[4 * i + 1] = 0x80;
    layer.pixels[4 * i + 2] = 0x20;
    layer.pixels[4 * i + 3] = mask.samples[i];
  }
  return layer;
}

void Render(benchmark::State& state, FrameSize output, int32_t blur) {
  std::string error;
  const std::unique_ptr<minihost::Module> module = minihost::Module::Load(OG_MODULE_PATH, &error);
  if (!module) {
    state.SkipWithError(error.c_str());
    return;
  }
  minihost::Host host(*module);
  std::vector<minihost::Registration> effects;
  if (host.Register(&effects) != 0 || host.GlobalSetup() != 0) {
    state.SkipWithError("registration or global setup failed");
    return;
  }
  const minihost::RgbaImage layer = MakeLayer(output, blur);
  minihost::EffectSettings settings;
  settings.blur = blur * kFixedOne;
  settings.intensity = 0;
  for (auto _ : state) {
    minihost::RenderOutcome outcome = host.Render(layer, settings);
    if (outcome.code != 0 || outcome.glow.width != output.width || outcome.glow.height != output.height) {
      state.SkipWithError(("render failed: " + outcome.message).c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome.glow.pixels.data());
  }
  state.counters["pixels"] = PixelCount(output.width, output.height);
}

}  // namespace

void RegisterRenderBenchmarks() {
  for (const int32_t blur : {5, 50}) {
    benchmark::RegisterBenchmark(BenchName("Render", kUhd, blur).c_str(), Render, kUhd, blur)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace bench
