// The stand-in host's render path: frame setup's size and origin, the layer handed over
// in the host's byte order and the glow handed back as RGBA, and renders on many threads.
#include <random>
#include <thread>

#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

minihost::RgbaImage RandomLayer(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  minihost::RgbaImage layer;
  layer.width = width;
  layer.height = height;
  layer.pixels.resize(4 * static_cast<size_t>(width) * static_cast<size_t>(height));
  for (uint8_t& byte : layer.pixels) byte = static_cast<uint8_t>(random());
  return layer;
}

class HostRenderTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(host().GlobalSetup(), 0);
  }
};

// Without blur the glow's alpha is the layer's alpha where the layer lies: that shows the
// byte order both ways and the placement at the origin.
TEST_F(HostRenderTest, HandsTheLayerOverAndTheGlowBackInRgba) {
  const minihost::RgbaImage layer = RandomLayer(3, 2, 7);
  minihost::EffectSettings settings;
  settings.Set("Blur", 0).Set(1, velmora::Pixel{0x80, 10, 20, 30});  // by declared name and by index
  const minihost::RenderOutcome outcome = host().Render(layer, settings);
  ASSERT_EQ(outcome.code, 0) << outcome.message;
  EXPECT_EQ(outcome.originX, 0);
  EXPECT_EQ(outcome.originY, 0);
  ASSERT_EQ(outcome.glow.width, 4);
  ASSERT_EQ(outcome.glow.height, 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const uint8_t* pixel = &outcome.glow.pixels[4 * static_cast<size_t>(y * 4 + x)];
      const uint8_t alpha = x < 3 && y < 2 ? layer.pixels[4 * static_cast<size_t>(y * 3 + x) + 3] : 0;
      EXPECT_EQ(pixel[0], 10);
      EXPECT_EQ(pixel[1], 20);
      EXPECT_EQ(pixel[2], 30);
      EXPECT_EQ(pixel[3], alpha) << x << ", " << y;
    }
  }
}

// Frame setup alone, without the layer's pixels, asks for the output that the render gets:
// what a caller budgets before decoding is what the render takes.
TEST_F(HostRenderTest, FrameSetupAloneAsksForTheRendersOutputSize) {
  const struct {
    int32_t width, height, blur;
    uint32_t scaleDen;
  } cases[] = {{20, 10, 0, 1}, {20, 10, 5 << 16, 1}, {7, 31, 50 << 16, 1}, {20, 10, 12 << 16, 3}, {0, 0, 5 << 16, 1}};
  for (const auto& c : cases) {
    minihost::EffectSettings settings;
    settings.Set("Blur", c.blur);
    settings.downsampleXDen = c.scaleDen;
    settings.downsampleYDen = c.scaleDen;
    int32_t width = -1;
    int32_t height = -1;
    ASSERT_EQ(host().FrameSetup(c.width, c.height, settings, &width, &height), 0);
    const minihost::RenderOutcome outcome = host().Render(RandomLayer(c.width, c.height, 5), settings);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(width, outcome.glow.width) << c.width << " x " << c.height << ", blur " << c.blur;
    EXPECT_EQ(height, outcome.glow.height) << c.width << " x " << c.height << ", blur " << c.blur;
  }
  EXPECT_TRUE(state().violations().empty());
}

// Settings name what the module declares: a parameter it does not declare, by name or index, or a
// value of the other kind is refused before the module is called.
TEST_F(HostRenderTest, SettingsTheModuleDoesNotDeclareAreRefusedBeforeAnyCall) {
  const struct {
    minihost::EffectSettings settings;
    const char* message;
  } cases[] = {
      {minihost::EffectSettings().Set("Distance", 1), "no parameter named Distance"},
      {minihost::EffectSettings().Set(4, 1), "no parameter 4"},
      {minihost::EffectSettings().Set(0, 1), "no parameter 0"},
      {minihost::EffectSettings().Set("Blur", velmora::Pixel{255, 1, 2, 3}), "cannot take a colour"},
      {minihost::EffectSettings().Set(1, 5 << 16), "cannot take a number"},
  };
  for (const auto& c : cases) {
    state().ClearCalls();
    const minihost::RenderOutcome outcome = host().Render(RandomLayer(4, 3, 1), c.settings);
    EXPECT_EQ(outcome.code, minihost::kRefusedCode) << c.message;
    EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_EQ(host().FrameSetup(4, 3, c.settings, &width, &height), minihost::kRefusedCode) << c.message;
    EXPECT_TRUE(state().calls().empty()) << c.message;
  }
}

// A host renders batch after batch for the life of a process: unless a test asks for the call log,
// nothing of it is kept, however many renders run; asked for, it is kept until it is turned off.
TEST_F(HostRenderTest, AHostKeepsNoCallLogUnlessATestAsksForIt) {
  minihost::Host batch(*module_);
  ASSERT_EQ(batch.GlobalSetup(), 0);
  const auto logged = [&batch] {
    const minihost::HostState& state = batch.state();
    return state.calls().size() + state.iterateProgress().size() + state.newHandleSizes().size() +
           state.pixelCallArguments().size();
  };
  for (uint32_t seed = 0; seed < 3; ++seed) {
    ASSERT_EQ(batch.Render(RandomLayer(30, 20, seed), minihost::EffectSettings{}).code, 0);
  }
  EXPECT_EQ(logged(), 0u);
  batch.state().KeepCallLog(true);
  ASSERT_EQ(batch.Render(RandomLayer(30, 20, 9), minihost::EffectSettings{}).code, 0);
  EXPECT_GT(batch.state().callCount("iterate"), 0u);
  EXPECT_GT(batch.state().newHandleSizes().size(), 0u);
  batch.state().KeepCallLog(false);
  EXPECT_EQ(logged(), 0u);
  EXPECT_TRUE(batch.state().violations().empty());
}

TEST_F(HostRenderTest, ReportsProgressUpToTheTotal) {
  std::vector<std::pair<int32_t, int32_t>> reports;
  const minihost::RenderOutcome outcome = host().Render(
      RandomLayer(20, 10, 3), minihost::EffectSettings{},
      [&](int32_t done, int32_t total) { reports.emplace_back(done, total); });
  ASSERT_EQ(outcome.code, 0) << outcome.message;
  ASSERT_EQ(reports.size(), static_cast<size_t>(outcome.glow.height));
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].first, reports[i].first);
  EXPECT_EQ(reports.back().first, reports.back().second);
}

// One module, one host, renders on several threads at once: each equals the same render alone.
TEST_F(HostRenderTest, ConcurrentRendersThroughOneModuleAgree) {
  const minihost::RgbaImage layer = RandomLayer(40, 30, 11);
  minihost::EffectSettings settings;
  settings.Set("Blur", 3 << 16);
  settings.Set("Intensity", 50 << 16);
  const minihost::RenderOutcome alone = host().Render(layer, settings);
  ASSERT_EQ(alone.code, 0) << alone.message;

  constexpr int kThreads = 4;
  constexpr int kRendersEach = 3;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRendersEach; ++i) {
        const minihost::RenderOutcome outcome = host().Render(layer, settings);
        if (outcome.code != 0 || outcome.glow.pixels != alone.glow.pixels) ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
  EXPECT_EQ(state().liveHandles(), 1u) << "only the global block";
}

}  // namespace
}  // namespace shelltest
