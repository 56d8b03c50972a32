// Where one large image's time goes in the tool: PNG decoding, the render through the stand-in
// host, the composite and PNG encoding, each on one thread of the WorkerPool and on all of
// them. The layer is the file named by OG_BENCH_LAYER (bench/tool_scaling.py passes the
// sample scaled to a 3840×2160 output), else the benchmark glow mask of that size saved
// with --small's settings. Built with the tool; registers itself like PngBench.cpp. The decode
// runs with the tool's own decoder and with libpng alone, on that layer and, when OG_BENCH_PHOTO
// names one, on a photo-like layer. Where libspng is installed, its decoding of the same file
// runs beside libpng's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "BenchNames.h"
#include "BenchRender.h"
#include "glow/Composite.h"
#include "png/PngIo.h"
#include "WorkerPool.h"

#if OG_BENCH_WITH_SPNG
#include <spng.h>
#endif

namespace bench {
namespace {

constexpr int32_t kStageBlur = 50;
constexpr int32_t kStageIntensity = 100;

struct StageInput {
  std::vector<uint8_t> png;
  minihost::RgbaImage layer;
  std::string error;
};

StageInput ReadInput(const char* path) {
  StageInput made;
  if (path != nullptr && *path != '\0') {
    std::ifstream file(path, std::ios::binary);
    made.png.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) made.error = std::string(path) + ": cannot read it";
  } else if (!outerglow::EncodePng(MakeLayer(kUhd, kStageBlur), outerglow::PngCompression::Small, &made.png,
                                   &made.error)) {
    return made;
  }
  if (made.error.empty()) outerglow::DecodePng(made.png.data(), made.png.size(), &made.layer, &made.error);
  return made;
}

const StageInput& Input() {
  static const StageInput input = ReadInput(std::getenv("OG_BENCH_LAYER"));
  return input;
}

const StageInput& PhotoInput() {
  static const StageInput input = ReadInput(std::getenv("OG_BENCH_PHOTO"));
  return input;
}

minihost::EffectSettings StageSettings() {
  minihost::EffectSettings settings = BlurSettings(kStageBlur);
  settings.Set("Intensity", kStageIntensity * kFixedOne);
  return settings;
}

enum class Stage { Decode, Render, Composite, Encode, DecodeWithSpng, DecodeWithLibpng, DecodePhoto, DecodePhotoWithLibpng };

bool OfPhoto(Stage stage) { return stage == Stage::DecodePhoto || stage == Stage::DecodePhotoWithLibpng; }

// Decodes the stage's file with the decoder it names, then gives the tool's choice back.
bool DecodeStage(Stage stage, minihost::RgbaImage* decoded, std::string* error) {
  const bool photo = OfPhoto(stage);
  const bool libpng = stage == Stage::DecodeWithLibpng || stage == Stage::DecodePhotoWithLibpng;
  const std::vector<uint8_t>& png = photo ? PhotoInput().png : Input().png;
  outerglow::UsePngDecoder(libpng ? outerglow::PngDecoder::kLibpng : outerglow::PngDecoder::kOwn,
                           outerglow::UnfilterLevel::kAvx2);
  const bool ok = outerglow::DecodePng(png.data(), png.size(), decoded, error);
  outerglow::UsePngDecoder(outerglow::PngDecoder::kOwn, outerglow::UnfilterLevel::kAvx2);
  return ok;
}

#if OG_BENCH_WITH_SPNG
// libspng's decoding to 8-bit RGBA, the candidate weighed against libpng's (the tool keeps libpng).
bool DecodeWithSpng(const std::vector<uint8_t>& png, std::vector<uint8_t>* pixels, std::string* error) {
  spng_ctx* context = spng_ctx_new(0);
  if (context == nullptr) {
    *error = "libspng: no memory";
    return false;
  }
  size_t bytes = 0;
  int code = spng_set_png_buffer(context, png.data(), png.size());
  if (code == 0) code = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &bytes);
  if (code == 0) {
    pixels->resize(bytes);
    code = spng_decode_image(context, pixels->data(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  spng_ctx_free(context);
  if (code != 0) *error = std::string("libspng: ") + spng_strerror(code);
  return code == 0;
}
#endif

void RunStage(benchmark::State& state, Stage stage, unsigned threads) {
  const StageInput& input = Input();
  const std::string& inputError = OfPhoto(stage) ? PhotoInput().error : input.error;
  if (!inputError.empty()) {
    state.SkipWithError(inputError.c_str());
    return;
  }
  // The pool at `threads` for this benchmark only.
  struct PoolSize {
    unsigned before = minihost::WorkerPool::Shared().threads();
    explicit PoolSize(unsigned threads) { minihost::WorkerPool::Shared().SetThreads(threads); }
    ~PoolSize() { minihost::WorkerPool::Shared().SetThreads(before); }
  } poolSize(threads);
  const LoadedEffect effect = LoadEffect();
  if (!effect.host) {
    state.SkipWithError(effect.error.c_str());
    return;
  }
  minihost::RenderOutcome outcome;
  effect.host->Render(input.layer, StageSettings(), {}, &outcome);
  if (outcome.code != 0) {
    state.SkipWithError(("render failed: " + outcome.message).c_str());
    return;
  }
  const minihost::RgbaImage glow = outcome.glow;
  minihost::RgbaImage work = glow;
  minihost::RgbaImage decoded;
  std::vector<uint8_t> png;
  std::string error;
  bool ok = true;
  for (auto _ : state) {
    switch (stage) {
      case Stage::Decode:
      case Stage::DecodeWithLibpng:
      case Stage::DecodePhoto:
      case Stage::DecodePhotoWithLibpng:
        ok = DecodeStage(stage, &decoded, &error);
        break;
      case Stage::Render:
        effect.host->Render(input.layer, StageSettings(), {}, &outcome);
        ok = outcome.code == 0;
        break;
      case Stage::Composite:
        state.PauseTiming();
        std::copy(glow.pixels.begin(), glow.pixels.end(), work.pixels.begin());
        state.ResumeTiming();
        glow::CompositeLayerOverGlow(input.layer, outcome.originX, outcome.originY, &work);
        break;
      case Stage::Encode:
        ok = outerglow::EncodePng(outcome.glow, outerglow::PngCompression::Fast, &png, &error);
        break;
      case Stage::DecodeWithSpng:
#if OG_BENCH_WITH_SPNG
        ok = DecodeWithSpng(input.png, &decoded.pixels, &error);
#endif
        break;
    }
    if (!ok) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(glow.width) * glow.height;
}

bool Register() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const struct {
    const char* family;
    Stage stage;
  } kStages[] = {{"ToolDecode", Stage::Decode},
                 {"ToolRender", Stage::Render},
                 {"ToolComposite", Stage::Composite},
                 {"ToolEncode", Stage::Encode}};
#if OG_BENCH_WITH_SPNG
  benchmark::RegisterBenchmark((BenchName("ToolDecodeSpng", kUhd) + "/pool:1").c_str(), RunStage,
                               Stage::DecodeWithSpng, 1u)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
#endif
  // The decoders side by side on one thread: the flat layer and, where named, the photo-like one.
  std::vector<std::pair<const char*, Stage>> decoders = {{"ToolDecodeLibpng", Stage::DecodeWithLibpng}};
  const char* photo = std::getenv("OG_BENCH_PHOTO");
  if (photo != nullptr && *photo != '\0') {
    decoders.push_back({"ToolDecodePhoto", Stage::DecodePhoto});
    decoders.push_back({"ToolDecodePhotoLibpng", Stage::DecodePhotoWithLibpng});
  }
  for (const auto& [family, stage] : decoders) {
    benchmark::RegisterBenchmark((BenchName(family, kUhd) + "/pool:1").c_str(), RunStage, stage, 1u)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const auto& s : kStages) {
    for (const unsigned threads : {1u, cores}) {
      const std::string name = BenchName(s.family, kUhd) + "/pool:" + std::to_string(threads);
      benchmark::RegisterBenchmark(name.c_str(), RunStage, s.stage, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}

[[maybe_unused]] const bool registered = Register();

}  // namespace
}  // namespace bench
