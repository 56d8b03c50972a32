// The stand-in host's render in its own pixel order: a layer handed over as ARGB bytes gives the
// glow the RGBA render gives, in ARGB bytes, through the same calls of the module.
#include <random>

#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

// The same pixels in the other order, one pixel's bytes at a time.
std::vector<uint8_t> RgbaAsArgb(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> argb(rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  return argb;
}

class HostPixelOrderTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(host().GlobalSetup(), 0);
  }
};

// Sizes around the conversion's vector width, blurs that grow the output, a colour whose bytes
// all differ; one outcome reused across renders of both orders, as a stream reuses it.
TEST_F(HostPixelOrderTest, AnArgbLayerGivesTheRgbaRendersGlowInArgbThroughTheSameCalls) {
  const struct {
    int32_t width, height, blur;
  } cases[] = {{1, 1, 0}, {3, 2, 0}, {17, 9, 2 << 16}, {64, 31, 7 << 16}, {5, 40, 12 << 16}};
  std::mt19937 random(20);
  minihost::RenderOutcome reused;
  for (const auto& c : cases) {
    minihost::RgbaImage layer;
    layer.width = c.width;
    layer.height = c.height;
    layer.pixels.resize(4 * static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    for (uint8_t& byte : layer.pixels) byte = static_cast<uint8_t>(random());
    minihost::RgbaImage argbLayer = layer;
    argbLayer.pixels = RgbaAsArgb(layer.pixels);
    minihost::EffectSettings settings;
    settings.Set("Blur", c.blur).Set(1, velmora::Pixel{0x80, 11, 22, 33});

    // Each render's calls alone: turning the log off and on again empties it.
    const auto callsOf = [this](const auto& render) {
      state().KeepCallLog(false);
      state().KeepCallLog(true);
      render();
      return state().calls();
    };
    const std::vector<std::string> rgbaCalls = callsOf([&] { host().Render(layer, settings, {}, &reused); });
    ASSERT_EQ(reused.code, 0) << reused.message;
    const minihost::RenderOutcome rgba = reused;
    const std::vector<std::string> argbCalls =
        callsOf([&] { host().Render(argbLayer, settings, {}, &reused, minihost::PixelOrder::Argb); });

    const std::string at = std::to_string(c.width) + " x " + std::to_string(c.height);
    ASSERT_EQ(reused.code, 0) << reused.message;
    EXPECT_EQ(reused.glow.width, rgba.glow.width) << at;
    EXPECT_EQ(reused.glow.height, rgba.glow.height) << at;
    EXPECT_EQ(reused.originX, rgba.originX) << at;
    EXPECT_EQ(reused.originY, rgba.originY) << at;
    EXPECT_TRUE(reused.glow.pixels == RgbaAsArgb(rgba.glow.pixels)) << at;
    EXPECT_FALSE(rgbaCalls.empty()) << at;
    EXPECT_EQ(argbCalls, rgbaCalls) << at;
  }
  EXPECT_TRUE(state().violations().empty());
}

}  // namespace
}  // namespace shelltest
