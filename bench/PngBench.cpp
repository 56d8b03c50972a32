// What the outer-glow tool spends around a render: decoding the layer's PNG and encoding
// the glow's, with its fast default settings and with --small. Built when the tool is;
// registers itself, since the binary's main() does not know whether it is there.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchNames.h"
#include "BenchPlanes.h"
#include "BenchRender.h"
#include "png/PngIo.h"

namespace bench {
namespace {

void Encode(benchmark::State& state, outerglow::PngCompression compression) {
  const LoadedEffect effect = LoadEffect();
  if (!effect.host) {
    state.SkipWithError(effect.error.c_str());
    return;
  }
  // The real output of the tool's frame: one colour, smooth alpha.
  const minihost::RenderOutcome outcome = effect.host->Render(MakeLayer(kToolFrame, kToolBlur), BlurSettings(kToolBlur));
  std::vector<uint8_t> png;
  std::string error;
  for (auto _ : state) {
    if (!outerglow::EncodePng(outcome.glow, compression, &png, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["pixels"] = PixelCount(kToolFrame.width, kToolFrame.height);
  state.counters["bytes"] = static_cast<double>(png.size());
}

void Decode(benchmark::State& state) {
  const minihost::RgbaImage layer = MakeLayer(kToolFrame, kToolBlur);
  std::vector<uint8_t> png;
  std::string error;
  if (!outerglow::EncodePng(layer, outerglow::PngCompression::Fast, &png, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    minihost::RgbaImage decoded;
    if (!outerglow::DecodePng(png.data(), png.size(), &decoded, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(decoded.pixels.data());
  }
  // Counted per output pixel, like the render it is compared with.
  state.counters["pixels"] = PixelCount(kToolFrame.width, kToolFrame.height);
}

bool Register() {
  benchmark::RegisterBenchmark(BenchName("PngEncodeFast", kToolFrame, kToolBlur).c_str(), Encode,
                               outerglow::PngCompression::Fast)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(BenchName("PngEncodeSmall", kToolFrame, kToolBlur).c_str(), Encode,
                               outerglow::PngCompression::Small)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(BenchName("PngDecode", kToolFrame, kToolBlur).c_str(), Decode)
      ->Unit(benchmark::kMillisecond);
  return true;
}

[[maybe_unused]] const bool registered = Register();

}  // namespace
}  // namespace bench
