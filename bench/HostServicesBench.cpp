// The stand-in host's services on a 3840×2160 output, on one thread, beside memset and memcpy of
// the same bytes: fill and copy should cost what those do, iterate what one call per pixel costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchNames.h"
#include "BenchPlanes.h"
#include "BenchRender.h"
#include "BenchSuites.h"
#include "HostCall.h"

namespace bench {
namespace {

// What the module's colouring does: red, green and blue set, alpha kept.
int32_t Colour(void*, int32_t, int32_t, velmora::Pixel*, velmora::Pixel* out) {
  out->red = 250;
  out->green = 250;
  out->blue = 190;
  return 0;
}

enum class Service { Fill, Copy, Iterate };

void HostService(benchmark::State& state, Service service) {
  const LoadedEffect effect = LoadEffect();
  if (!effect.host) {
    state.SkipWithError(effect.error.c_str());
    return;
  }
  // Both buffers written once by their construction, so no page is first touched while timed.
  minihost::GuardedBuffer source(kUhd.width, kUhd.height, 0, 0x5A);
  minihost::GuardedBuffer destination(kUhd.width, kUhd.height, 0, 0xA5);
  minihost::CallRecords call(*effect.host);
  const velmora::UtilityTable& host = *call.input.utilities;
  const velmora::HostRect whole{0, 0, kUhd.width, kUhd.height};
  int32_t code = 0;
  for (auto _ : state) {
    effect.host->RunInCall(&call.output, [&] {
      switch (service) {
        case Service::Fill:
          code = host.fill(call.input.effectRef, nullptr, nullptr, &destination.buffer());
          break;
        case Service::Copy:
          code = host.copy(call.input.effectRef, &source.buffer(), &destination.buffer(), &whole, &whole);
          break;
        case Service::Iterate:
          code = host.iterate(&call.input, 0, 1, nullptr, nullptr, nullptr, Colour, &destination.buffer());
          break;
      }
    });
    if (code != 0) {
      state.SkipWithError("the host refused the call");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = PixelCount(kUhd.width, kUhd.height);
}

void Memset(benchmark::State& state) {
  std::vector<uint8_t> to(4 * static_cast<size_t>(kUhd.width) * static_cast<size_t>(kUhd.height), 0xA5);
  for (auto _ : state) {
    std::memset(to.data(), 0, to.size());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = PixelCount(kUhd.width, kUhd.height);
}

}  // namespace

void RegisterHostServiceBenchmarks() {
  benchmark::RegisterBenchmark(BenchName("Memset", kUhd).c_str(), Memset)->Unit(benchmark::kMillisecond);
  const struct {
    const char* family;
    Service service;
  } kServices[] = {{"HostFill", Service::Fill}, {"HostCopy", Service::Copy}, {"HostIterate", Service::Iterate}};
  for (const auto& s : kServices) {
    benchmark::RegisterBenchmark(BenchName(s.family, kUhd).c_str(), HostService, s.service)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace bench
