// The stand-in host's render in another pixel order: a layer handed over in its own ARGB bytes,
// or in BGRA, gives the glow the RGBA render gives, in the same order, through the same calls of
// the module.
#include <cstring>
#include <random>

#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

// The same pixels in the order `order` spells ("argb": alpha, red, green, blue), one byte at a time.
std::vector<uint8_t> RgbaAs(const char* order, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> pixels(rgba.size());
  for (size_t at = 0; at < rgba.size(); at += 4) {
    for (size_t i = 0; i < 4; ++i) pixels[at + i] = rgba[at + static_cast<size_t>(std::strchr("rgba", order[i]) - "rgba")];
  }
  return pixels;
}

class HostPixelOrderTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(host().GlobalSetup(), 0);
  }
};

// Sizes around the conversion's vector width, blurs that grow the output, a colour whose bytes
// all differ; one outcome reused across renders of every order, as a stream reuses it.
TEST_F(HostPixelOrderTest, ALayerInAnotherOrderGivesTheRgbaRendersGlowInItThroughTheSameCalls) {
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
    const std::string at = std::to_string(c.width) + " x " + std::to_string(c.height);
    const std::pair<minihost::PixelOrder, const char*> orders[] = {{minihost::PixelOrder::Argb, "argb"},
                                                                   {minihost::PixelOrder::Bgra, "bgra"}};
    for (const auto& [inOrder, name] : orders) {
      // A plain copy for the lambda below: a structured binding cannot be captured in C++17.
      const minihost::PixelOrder order = inOrder;
      minihost::RgbaImage reordered = layer;
      reordered.pixels = RgbaAs(name, layer.pixels);
      const std::vector<std::string> calls = callsOf([&] { host().Render(reordered, settings, {}, &reused, order); });
      ASSERT_EQ(reused.code, 0) << reused.message;
      EXPECT_EQ(reused.glow.width, rgba.glow.width) << at;
      EXPECT_EQ(reused.glow.height, rgba.glow.height) << at;
      EXPECT_EQ(reused.originX, rgba.originX) << at;
      EXPECT_EQ(reused.originY, rgba.originY) << at;
      EXPECT_TRUE(reused.glow.pixels == RgbaAs(name, rgba.glow.pixels)) << name << ", " << at;
      EXPECT_FALSE(rgbaCalls.empty()) << at;
      EXPECT_EQ(calls, rgbaCalls) << name << ", " << at;
    }
  }
  EXPECT_TRUE(state().violations().empty());
}

// The copy between two orders against the conversion where the pixels lie, for every pair of
// orders, over counts around the conversion's vector widths.
TEST(CopyPixels, EqualsACopyConvertedWhereItLiesForEveryPairOfOrders) {
  using minihost::PixelOrder;
  const PixelOrder orders[] = {PixelOrder::Rgba, PixelOrder::Argb, PixelOrder::Bgra};
  std::mt19937 random(7);
  for (const size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{17}, size_t{1001}}) {
    std::vector<uint8_t> from(4 * count);
    for (uint8_t& byte : from) byte = static_cast<uint8_t>(random());
    for (const PixelOrder fromOrder : orders) {
      for (const PixelOrder toOrder : orders) {
        std::vector<uint8_t> expected = from;
        minihost::ConvertPixels(expected.data(), count, fromOrder, toOrder);
        // One pixel more than the copy's, which it must leave as it was.
        std::vector<uint8_t> copied(4 * count + 4, 0xEE);
        minihost::CopyPixels(from.data(), copied.data(), count, fromOrder, toOrder);
        const std::vector<uint8_t> after(copied.end() - 4, copied.end());
        copied.resize(4 * count);
        EXPECT_TRUE(copied == expected) << count << " pixels, " << static_cast<int>(fromOrder) << " to "
                                        << static_cast<int>(toOrder);
        EXPECT_EQ(after, std::vector<uint8_t>(4, 0xEE)) << count << " pixels";
      }
    }
  }
}

}  // namespace
}  // namespace shelltest
