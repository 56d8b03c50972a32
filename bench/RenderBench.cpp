// A whole Render through the loaded module, as the tool and a host drive it: the stand-in
// host's FrameSetup, output buffer, layer copy, FilterMain(Render) and the conversion of
// the output to RGBA. The layer is sized so that the output is exactly the frame. At 4K and
// r 50 the same Render also runs with the host's copying iterate, the strict tests' form, to
// weigh the in-place one the tools use against it.
#include <benchmark/benchmark.h>

#include "BenchNames.h"
#include "BenchPlanes.h"
#include "BenchRender.h"
#include "BenchSuites.h"
#include "HostState.h"

namespace bench {

LoadedEffect LoadEffect() {
  LoadedEffect effect;
  effect.opened = minihost::OpenEffect(OG_MODULE_PATH, &effect.error);
  if (effect.opened) effect.host = effect.opened->host.get();
  return effect;
}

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

minihost::EffectSettings BlurSettings(int32_t blur) {
  minihost::EffectSettings settings;
  settings.Set("Blur", blur * kFixedOne);
  settings.Set("Intensity", 0);
  return settings;
}

namespace {

void Render(benchmark::State& state, FrameSize output, int32_t blur, minihost::IterateForm form) {
  const LoadedEffect effect = LoadEffect();
  if (!effect.host) {
    state.SkipWithError(effect.error.c_str());
    return;
  }
  effect.host->state().SetIterateForm(form);
  const minihost::RgbaImage layer = MakeLayer(output, blur);
  const minihost::EffectSettings settings = BlurSettings(blur);
  for (auto _ : state) {
    minihost::RenderOutcome outcome = effect.host->Render(layer, settings);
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
  const minihost::IterateForm inPlace = minihost::IterateForm::InPlace;
  for (const int32_t blur : {5, 50}) {
    benchmark::RegisterBenchmark(BenchName("Render", kUhd, blur).c_str(), Render, kUhd, blur, inPlace)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark(BenchName("RenderCopyingIterate", kUhd, 50).c_str(), Render, kUhd, 50,
                               minihost::IterateForm::Copying)
      ->Unit(benchmark::kMillisecond);
  // The tool's frame, beside its PNG encoding and decoding (PngBench.cpp).
  benchmark::RegisterBenchmark(BenchName("Render", kToolFrame, kToolBlur).c_str(), Render, kToolFrame, kToolBlur,
                               inPlace)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
