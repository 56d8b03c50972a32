// The finishing steps in the host's own ARGB order: each gives the bytes it gives in RGBA, each
// pixel's bytes rotated; and the vector composite's shortcuts for runs of clear and opaque layer
// pixels give the plain loop's bytes in both orders.
#include <gtest/gtest.h>

#include <random>

#include "glow/Canvas.h"
#include "glow/Composite.h"
#include "frames/RawFrames.h"
#include "PixelOrders.h"

namespace outerglow {
namespace {

using minihost::PixelOrder;

std::vector<uint8_t> RgbaAsArgb(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> argb(rgba.size());
  RgbaToArgbPixels(rgba.data(), argb.data(), rgba.size() / 4);
  return argb;
}

// Random RGBA pixels whose alphas come in runs of four, each run all clear, all opaque or random,
// so that every mix of the vector loop's shortcuts and its arithmetic meets.
std::vector<uint8_t> RunsOfAlphas(size_t pixels, std::mt19937& random) {
  std::vector<uint8_t> rgba(4 * pixels);
  for (uint8_t& byte : rgba) byte = static_cast<uint8_t>(random());
  for (size_t run = 0; run < pixels; run += 4) {
    const auto kind = random() % 3;
    for (size_t p = run; p < std::min(pixels, run + 4); ++p) {
      if (kind != 2) rgba[4 * p + 3] = kind == 0 ? 0 : 255;
    }
  }
  return rgba;
}

TEST(PixelOrder, CompositeRunsOfClearAndOpaquePixelsEqualThePlainLoopInBothOrders) {
  std::mt19937 random(23);
  for (const size_t count : {size_t{4099}, size_t{4}, size_t{7}}) {
    for (int trial = 0; trial < 8; ++trial) {
      const std::vector<uint8_t> layer = RunsOfAlphas(count, random);
      const std::vector<uint8_t> glow = RunsOfAlphas(count, random);
      std::vector<uint8_t> plain = glow, vector = glow;
      glow::CompositeRun(glow::CompositeLoop::Plain, layer.data(), plain.data(), count);
      glow::CompositeRun(glow::CompositeLoop::Vector, layer.data(), vector.data(), count);
      ASSERT_TRUE(plain == vector) << count << " pixels, trial " << trial;
      const std::vector<uint8_t> argbLayer = RgbaAsArgb(layer);
      for (const glow::CompositeLoop loop : {glow::CompositeLoop::Plain, glow::CompositeLoop::Vector}) {
        std::vector<uint8_t> argb = RgbaAsArgb(glow);
        glow::CompositeRun(loop, argbLayer.data(), argb.data(), count, PixelOrder::Argb);
        ASSERT_TRUE(argb == RgbaAsArgb(plain)) << count << " pixels, trial " << trial;
      }
    }
  }
}

TEST(PixelOrder, FlattenInArgbEqualsFlattenInRgba) {
  std::mt19937 random(24);
  const std::vector<uint8_t> pixels = RunsOfAlphas(1031, random);
  const velmora::Pixel background{255, 9, 130, 251};
  std::vector<uint8_t> rgba = pixels;
  glow::FlattenRun(glow::CompositeLoop::Plain, background, rgba.data(), 1031);
  for (const glow::CompositeLoop loop : {glow::CompositeLoop::Plain, glow::CompositeLoop::Vector}) {
    std::vector<uint8_t> argb = RgbaAsArgb(pixels);
    glow::FlattenRun(loop, background, argb.data(), 1031, PixelOrder::Argb);
    EXPECT_TRUE(argb == RgbaAsArgb(rgba));
  }
}

// The whole frame's steps as the run takes them: the layer placed over its glow, the canvas
// padded with the glow's colour made transparent, then flattened.
TEST(PixelOrder, CompositeCanvasAndFlattenOfAFrameInArgbEqualTheRgbaFrame) {
  std::mt19937 random(25);
  minihost::RgbaImage layer{13, 7, RunsOfAlphas(13 * 7, random)};
  minihost::RgbaImage glow{18, 11, RunsOfAlphas(18 * 11, random)};
  const glow::CanvasGeometry canvas = glow::PlanCanvas(glow::CanvasMode::Even, 13, 7, 18, 11, 2, 3);
  const velmora::Pixel pad{0, 40, 50, 60};
  const auto finish = [&](minihost::RgbaImage frameLayer, minihost::RgbaImage frameGlow, PixelOrder order) {
    glow::CompositeLayerOverGlow(frameLayer, 2, 3, &frameGlow, order);
    minihost::RgbaImage spare;
    minihost::RgbaImage* result = glow::ApplyCanvas(canvas, pad, &frameGlow, &spare, order);
    std::vector<std::vector<uint8_t>> steps{result->pixels};
    glow::FlattenOnto(velmora::Pixel{255, 1, 2, 3}, result, order);
    steps.push_back(result->pixels);
    return steps;
  };
  const std::vector<std::vector<uint8_t>> rgba = finish(layer, glow, PixelOrder::Rgba);
  layer.pixels = RgbaAsArgb(layer.pixels);
  glow.pixels = RgbaAsArgb(glow.pixels);
  const std::vector<std::vector<uint8_t>> argb = finish(layer, glow, PixelOrder::Argb);
  for (size_t step = 0; step < 2; ++step) EXPECT_TRUE(argb[step] == RgbaAsArgb(rgba[step])) << "step " << step;
}

}  // namespace
}  // namespace outerglow
