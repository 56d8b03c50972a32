// The canvas against a plain reference: each result pixel looked up in the effect's output one by
// one, over random sizes, origins and every mode; and worked examples of the geometry.
#include <gtest/gtest.h>

#include <random>

#include "glow/Canvas.h"

namespace glow {
namespace {

// Checks the planning of a canvas and the copying of pixels into it. PlanCanvas turns a mode, a
// layer size, an output size and an origin into a geometry, which the first test compares as text
// and the second hands to ApplyCanvas. The second test then works out where each canvas pixel
// should come from using the geometry's own offsets, so it proves the copy against the plan, while
// the first test pins the plan itself.
TEST(CanvasGeometry, WorkedExamples) {
  const struct {
    CanvasMode mode;
    int32_t layerWidth, layerHeight, outputWidth, outputHeight, originX, originY;
    const char* text;
  } kCases[] = {
      {CanvasMode::Effect, 1920, 1080, 1945, 1105, 12, 12, "1945x1105+12+12"},
      {CanvasMode::Even, 1920, 1080, 1945, 1105, 12, 12, "1946x1106+12+12"},
      {CanvasMode::Even, 20, 10, 30, 22, 5, 6, "30x22+5+6"},
      {CanvasMode::Layer, 1920, 1080, 1945, 1105, 12, 12, "1920x1080+0+0"},
      {CanvasMode::Layer, 0, 0, 11, 11, 5, 5, "0x0+0+0"},
  };
  for (const auto& c : kCases) {
    const CanvasGeometry canvas =
        PlanCanvas(c.mode, c.layerWidth, c.layerHeight, c.outputWidth, c.outputHeight, c.originX, c.originY);
    EXPECT_EQ(GeometryText(canvas), c.text);
  }
}

TEST(ApplyCanvas, EqualsAPixelByPixelLookUpForEveryModeAndPlace) {
  std::mt19937 random(20261223);
  const velmora::Pixel pad{0, 11, 22, 33};
  for (int trial = 0; trial < 300; ++trial) {
    // Zero is a possible side, so empty layers are drawn too; the output still has at least one
    // pixel each way.
    std::uniform_int_distribution<int32_t> side(0, 23);
    const int32_t layerWidth = side(random), layerHeight = side(random);
    // Usually the layer inside the output; sometimes an output smaller than the layer, as at the
    // side cap, so that the crop reaches past it.
    const int32_t blur = std::uniform_int_distribution<int32_t>(0, 4)(random);
    // A layer 20 wide with blur 4 gives an output 29 wide, with the layer starting at column 4.
    int32_t outputWidth = layerWidth + 1 + 2 * blur, outputHeight = layerHeight + 1 + 2 * blur;
    if (trial % 5 == 0) {
      outputWidth = std::max(1, layerWidth - 3);
      outputHeight = std::max(1, layerHeight / 2);
    }
    minihost::RgbaImage output;
    output.width = outputWidth;
    output.height = outputHeight;
    output.pixels.resize(4 * static_cast<size_t>(outputWidth) * static_cast<size_t>(outputHeight));
    for (uint8_t& byte : output.pixels) byte = static_cast<uint8_t>(random());
    for (const CanvasMode mode : {CanvasMode::Effect, CanvasMode::Layer, CanvasMode::Even}) {
      const CanvasGeometry canvas =
          PlanCanvas(mode, layerWidth, layerHeight, outputWidth, outputHeight, blur, blur);
      // ApplyCanvas gets a copy, so output stays untouched as the reference for all three modes.
      minihost::RgbaImage copy = output;
      minihost::RgbaImage spare;
      const minihost::RgbaImage& image = *ApplyCanvas(canvas, pad, &copy, &spare);
      // The sizes must match before the loops, which index the result by the canvas's width.
      ASSERT_EQ(image.width, canvas.width);
      ASSERT_EQ(image.height, canvas.height);
      for (int32_t y = 0; y < canvas.height; ++y) {
        for (int32_t x = 0; x < canvas.width; ++x) {
          // Canvas pixel (x, y) shows output pixel (x + fromX, y + fromY); outside the output the
          // pad colour with alpha 0 is expected.
          const int32_t fromX = x + canvas.fromX, fromY = y + canvas.fromY;
          const bool inside = fromX >= 0 && fromY >= 0 && fromX < outputWidth && fromY < outputHeight;
          const uint8_t padBytes[4] = {pad.red, pad.green, pad.blue, 0};
          const auto at = [](int32_t row, int32_t width, int32_t column) {
            return 4 * (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column));
          };
          const uint8_t* want = inside ? &output.pixels[at(fromY, outputWidth, fromX)] : padBytes;
          const uint8_t* got = &image.pixels[at(y, canvas.width, x)];
          ASSERT_TRUE(std::equal(got, got + 4, want)) << "trial " << trial << " at " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace glow
