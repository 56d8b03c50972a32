// The stand-in host's render from a layer held elsewhere into memory its caller gives: any row
// and pixel strides read as the packed image does, a result left in the host's own buffer is the
// copied one, and a caller without memory ends the render as out of memory.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

// Layers are rendered through the host's view interface and compared with the packed image's
// render. The first test writes one image into memory under several strides, points a view at its
// pixel (0, 0) and lets a callback supply the result buffer once the output size is known. The
// second returns null from that callback and checks the code, the message, the handle count and a
// later render. Both need the global setup that SetUp runs.
class HostRenderViewTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(host().GlobalSetup(), 0);
  }
};

// The same pixels laid out with padded rows, bottom-up rows and every other pixel, each rendered
// from its view, against the packed image's render.
TEST_F(HostRenderViewTest, AnyStridesRenderAsThePackedImageDoes) {
  constexpr int32_t kWidth = 13;
  constexpr int32_t kHeight = 9;
  std::mt19937 random(3);
  minihost::RgbaImage packed{kWidth, kHeight, std::vector<uint8_t>(minihost::kBytesPerPixel * kWidth * kHeight)};
  for (uint8_t& byte : packed.pixels) byte = static_cast<uint8_t>(random());
  minihost::EffectSettings settings;
  settings.Set("Blur", 3 << 16).Set("Intensity", 70 << 16);
  const minihost::RenderOutcome expected = host().Render(packed, settings);
  ASSERT_EQ(expected.code, 0) << expected.message;

  const struct {
    const char* layout;
    ptrdiff_t pixelBytes;
    ptrdiff_t rowPadding;
    bool bottomUp;
  } cases[] = {{"padded rows", 4, 12, false},
               {"bottom-up rows", 4, 0, true},
               {"every other pixel", 8, 4, false},
               {"pixels right to left", -4, 0, false}};
  for (const auto& c : cases) {
    // A negative stride still takes up its absolute size, so right to left a row is 4 * 13 + 0 =
    // 52 bytes, not -52.
    const ptrdiff_t pixelSpan = c.pixelBytes < 0 ? -c.pixelBytes : c.pixelBytes;
    const ptrdiff_t rowBytes = pixelSpan * kWidth + c.rowPadding;
    std::vector<uint8_t> memory(static_cast<size_t>(rowBytes * kHeight), 0xEE);
    minihost::RgbaView view{memory.data(), kWidth, kHeight, c.bottomUp ? -rowBytes : rowBytes, c.pixelBytes};
    // The view's data is the address of pixel (0, 0). Bottom-up that is the last row, 52 * 8 = 416
    // bytes in, and row 8 lands at 416 - 8 * 52 = 0; without the shift the negative stride would
    // leave the vector.
    if (c.bottomUp) view.data += rowBytes * (kHeight - 1);
    if (c.pixelBytes < 0) view.data += pixelSpan * (kWidth - 1);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        std::memcpy(const_cast<uint8_t*>(view.data) + y * view.rowBytes + x * view.pixelBytes,
                    &packed.pixels[minihost::kBytesPerPixel * static_cast<size_t>(y * kWidth + x)],
                    minihost::kBytesPerPixel);
      }
    }
    std::vector<uint8_t> result;
    minihost::RenderOutcome outcome;
    host().Render(
        view, settings, {},
        [&](int32_t width, int32_t height) {
          // Sized only when the host names the output's size, and not resized again before the
          // comparison, so the pointer returned here stays valid.
          result.resize(minihost::kBytesPerPixel * static_cast<size_t>(width) * static_cast<size_t>(height));
          return result.data();
        },
        &outcome);
    ASSERT_EQ(outcome.code, 0) << c.layout << ": " << outcome.message;
    EXPECT_EQ(outcome.glow.width, expected.glow.width) << c.layout;
    EXPECT_EQ(outcome.glow.height, expected.glow.height) << c.layout;
    EXPECT_EQ(outcome.originX, expected.originX) << c.layout;
    EXPECT_EQ(outcome.originY, expected.originY) << c.layout;
    // The pixels went to the caller's memory, so the outcome carries the size and origin alone.
    EXPECT_TRUE(outcome.glow.pixels.empty()) << c.layout;
    EXPECT_EQ(result, expected.glow.pixels) << c.layout;
  }
  EXPECT_TRUE(host().state().violations().empty());
}

// A render with no copy either way, from a layer in the host's own layout, gives the copied
// result in either order: every row reaches the band function once, in the host's order (the
// ARGB render's bytes), and the whole buffer comes after the last band, in the order asked for.
TEST_F(HostRenderViewTest, ALayerAndResultLeftInPlaceRenderAsTheCopiedOnes) {
  constexpr int32_t kWidth = 700, kHeight = 260;  // more than one band of rows
  std::mt19937 random(8);
  minihost::RgbaImage layer{kWidth, kHeight, std::vector<uint8_t>(minihost::kBytesPerPixel * kWidth * kHeight)};
  for (uint8_t& byte : layer.pixels) byte = static_cast<uint8_t>(random());
  minihost::EffectSettings settings;
  settings.Set("Blur", 6 << 16).Set("Intensity", 40 << 16);
  // The layer's bytes taken as ARGB: the ARGB render's glow is what every band sees.
  minihost::RenderOutcome argb;
  host().Render(layer, settings, {}, &argb, minihost::PixelOrder::Argb);
  ASSERT_EQ(argb.code, 0) << argb.message;
  for (const minihost::PixelOrder order : {minihost::PixelOrder::Rgba, minihost::PixelOrder::Argb}) {
    minihost::RgbaImage expected = argb.glow;
    minihost::ConvertPixels(expected.pixels.data(), expected.pixels.size() / 4, minihost::PixelOrder::Argb, order);
    std::vector<std::atomic<int>> bandsOfRow(static_cast<size_t>(argb.glow.height));
    std::atomic<bool> bandsMatch{true};
    std::vector<uint8_t> whole;
    minihost::ResultInPlace result;
    result.band = [&](uint8_t* pixels, int32_t width, int32_t firstRow, int32_t endRow) {
      const size_t rowBytes = minihost::kBytesPerPixel * static_cast<size_t>(width);
      for (int32_t y = firstRow; y < endRow; ++y) {
        bandsOfRow[static_cast<size_t>(y)].fetch_add(1);
        const size_t at = rowBytes * static_cast<size_t>(y);
        if (std::memcmp(pixels + at, argb.glow.pixels.data() + at, rowBytes) != 0) bandsMatch = false;
      }
    };
    result.whole = [&](uint8_t* pixels, int32_t width, int32_t height) {
      whole.assign(pixels, pixels + minihost::kBytesPerPixel * static_cast<size_t>(width) * static_cast<size_t>(height));
    };
    const std::vector<uint8_t> layerBefore = layer.pixels;
    minihost::RenderOutcome outcome;
    host().RenderInPlace(layer, settings, {}, result, &outcome, order);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.originX, argb.originX);
    EXPECT_TRUE(bandsMatch);
    EXPECT_TRUE(std::all_of(bandsOfRow.begin(), bandsOfRow.end(), [](const std::atomic<int>& n) { return n == 1; }));
    EXPECT_TRUE(whole == expected.pixels);
    EXPECT_TRUE(layer.pixels == layerBefore) << "the layer is read where it is, never written";
  }
}

TEST_F(HostRenderViewTest, ACallerWithoutMemoryEndsTheRenderAsOutOfMemoryAndTheNextRenders) {
  const minihost::RgbaImage layer{2, 2, std::vector<uint8_t>(16, 0xFF)};
  const minihost::RgbaView view{layer.pixels.data(), 2, 2, 8, 4};
  const size_t handlesBefore = host().state().liveHandles();  // the global block's
  minihost::RenderOutcome outcome;
  host().Render(
      view, {}, {}, [](int32_t, int32_t) { return static_cast<uint8_t*>(nullptr); }, &outcome);
  EXPECT_EQ(outcome.code, velmora::OutOfMemory);
  EXPECT_NE(outcome.message.find("no memory"), std::string::npos) << outcome.message;
  // A render that ends early must still give back the handles it took.
  EXPECT_EQ(host().state().liveHandles(), handlesBefore);
  const minihost::RenderOutcome next = host().Render(layer, {});
  EXPECT_EQ(next.code, 0) << next.message;
}

}  // namespace
}  // namespace shelltest
