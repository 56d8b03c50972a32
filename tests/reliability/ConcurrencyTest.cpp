// Render is declared safe on several threads at once. One loaded module, one global setup, and
// eight threads each rendering its own run of different frames through it at the same moment:
// layer sizes, Blur, Intensity, render scales, qualities and colours all differ, outputs have
// padded or bottom-up rows, layers sit where frame setup put them or partly outside. Every
// result equals the same frame rendered alone beforehand on one thread, to the byte, row
// padding included.
#include <cstdint>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rigs/RenderRig.h"

namespace reliability {
namespace {

using render_test::kFrameSetup;
using render_test::kRender;

constexpr size_t kThreads = 8;
constexpr size_t kFramesPerThread = 32;

struct Frame {
  int32_t layerWidth;
  int32_t layerHeight;
  uint32_t seed;  // the layer's pattern
  render_test::FrameSettings settings;
  int32_t rowPadding;  // bytes past each output row's pixels
  bool bottomUp;       // output rows stored last row first
  int32_t shiftX;      // added to the origin frame setup gave
  int32_t shiftY;
  bool throughHostRender;  // the tool's path: Host::Render from RGBA pixels
};

std::string Describe(const Frame& f) {
  return "layer " + std::to_string(f.layerWidth) + "x" + std::to_string(f.layerHeight) + " " +
         render_test::Describe(f.settings) + (f.throughHostRender ? " (Host::Render)" : "");
}

Frame RandomFrame(std::mt19937& random, size_t index) {
  const auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  Frame f{};
  f.layerWidth = pick(1, 48);
  f.layerHeight = pick(1, 48);
  f.seed = static_cast<uint32_t>(pick(0, INT32_MAX));
  f.settings = render_test::RandomFrameSettings(random);
  f.rowPadding = pick(0, 2) == 0 ? 0 : pick(1, 9);
  f.bottomUp = pick(0, 3) == 0;
  f.shiftX = pick(0, 3) == 0 ? pick(-30, 30) : 0;
  f.shiftY = pick(0, 3) == 0 ? pick(-30, 30) : 0;
  f.throughHostRender = index % 3 == 0;
  return f;
}

// What a render left: its code and every byte of the output, padding included.
struct Rendered {
  int32_t code = -1;
  bool guardsIntact = false;
  std::vector<uint8_t> bytes;
};

Rendered RenderThroughCallRecords(const minihost::Host& host, const Frame& f) {
  minihost::CallRecords call(host);
  render_test::PaintLayer(call, f.layerWidth, f.layerHeight, f.seed);
  render_test::ApplySettings(f.settings, call);
  Rendered rendered;
  rendered.code = call.Call(kFrameSetup);
  if (rendered.code != 0) return rendered;
  const int32_t rowBytes = 4 * call.output.width + f.rowPadding;
  minihost::GuardedBuffer out(call.output.width, call.output.height, f.bottomUp ? -rowBytes : rowBytes, 0xCD);
  call.input.outputOriginX = call.output.originX + f.shiftX;
  call.input.outputOriginY = call.output.originY + f.shiftY;
  rendered.code = call.Call(kRender, &out.buffer());
  rendered.guardsIntact = out.GuardsIntact() && call.layerPixels.GuardsIntact();
  rendered.bytes = out.Snapshot();
  return rendered;
}

Rendered RenderThroughHost(const minihost::Host& host, const Frame& f) {
  minihost::RgbaImage layer{f.layerWidth, f.layerHeight, {}};
  for (int32_t y = 0; y < f.layerHeight; ++y) {
    for (int32_t x = 0; x < f.layerWidth; ++x) {
      for (int32_t c = 0; c < 4; ++c) layer.pixels.push_back(render_test::PatternByte(f.seed, x, y, c));
    }
  }
  const minihost::RenderOutcome outcome = host.Render(layer, render_test::ToEffectSettings(f.settings));
  return {outcome.code, true, outcome.glow.pixels};
}

Rendered RenderFrame(const minihost::Host& host, const Frame& f) {
  return f.throughHostRender ? RenderThroughHost(host, f) : RenderThroughCallRecords(host, f);
}

using ConcurrencyTest = render_test::RenderTest;

TEST_F(ConcurrencyTest, EightThreadsOfDifferentFramesEachEqualTheFrameRenderedAlone) {
  std::mt19937 random(8008);
  std::vector<std::vector<Frame>> frames(kThreads);
  std::vector<std::vector<Rendered>> alone(kThreads);
  for (size_t t = 0; t < kThreads; ++t) {
    for (size_t i = 0; i < kFramesPerThread; ++i) {
      frames[t].push_back(RandomFrame(random, t * kFramesPerThread + i));
      alone[t].push_back(RenderFrame(host(), frames[t].back()));
      ASSERT_EQ(alone[t].back().code, 0) << Describe(frames[t].back());
      ASSERT_TRUE(alone[t].back().guardsIntact) << Describe(frames[t].back());
    }
  }

  // Every thread waits for the same signal, so that the renders overlap from the first frame.
  std::promise<void> start;
  const std::shared_future<void> go = start.get_future().share();
  std::vector<std::vector<Rendered>> together(kThreads);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      go.wait();
      for (const Frame& f : frames[t]) together[t].push_back(RenderFrame(host(), f));
    });
  }
  start.set_value();
  for (std::thread& thread : threads) thread.join();

  for (size_t t = 0; t < kThreads; ++t) {
    for (size_t i = 0; i < kFramesPerThread; ++i) {
      SCOPED_TRACE("thread " + std::to_string(t) + ", frame " + std::to_string(i) + ": " + Describe(frames[t][i]));
      EXPECT_EQ(together[t][i].code, alone[t][i].code);
      EXPECT_TRUE(together[t][i].guardsIntact);
      EXPECT_TRUE(together[t][i].bytes == alone[t][i].bytes) << "the bytes differ from the frame rendered alone";
    }
  }
}

}  // namespace
}  // namespace reliability
