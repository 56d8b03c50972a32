// The finishing steps in the host's own ARGB order and in BGRA: each gives the bytes it gives in
// RGBA, each pixel's bytes reordered; and the vector composite's shortcuts for runs of clear and
// opaque layer pixels give the plain loop's bytes in every order.
#include <gtest/gtest.h>

#include <random>

#include "glow/Canvas.h"
#include "glow/Composite.h"
#include "frames/RawFrames.h"
#include "PixelOrders.h"

namespace outerglow {
namespace {

using minihost::PixelOrder;

// The orders other than RGBA, each with its bytes' names.
constexpr struct {
  PixelOrder order;
  const char* name;
} kOtherOrders[] = {{PixelOrder::Argb, "argb"}, {PixelOrder::Bgra, "bgra"}};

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

TEST(PixelOrder, CompositeRunsOfClearAndOpaquePixelsEqualThePlainLoopInEveryOrder) {
  std::mt19937 random(23);
  for (const size_t count : {size_t{4099}, size_t{4}, size_t{7}}) {
    for (int trial = 0; trial < 8; ++trial) {
      const std::vector<uint8_t> layer = RunsOfAlphas(count, random);
      const std::vector<uint8_t> glow = RunsOfAlphas(count, random);
      std::vector<uint8_t> plain = glow, vector = glow;
      glow::CompositeRun(glow::CompositeLoop::Plain, layer.data(), plain.data(), count);
      glow::CompositeRun(glow::CompositeLoop::Vector, layer.data(), vector.data(), count);
      ASSERT_TRUE(plain == vector) << count << " pixels, trial " << trial;
      for (const auto& other : kOtherOrders) {
        const std::vector<uint8_t> otherLayer = RgbaAs(other.name, layer);
        for (const glow::CompositeLoop loop : {glow::CompositeLoop::Plain, glow::CompositeLoop::Vector}) {
          std::vector<uint8_t> pixels = RgbaAs(other.name, glow);
          glow::CompositeRun(loop, otherLayer.data(), pixels.data(), count, other.order);
          ASSERT_TRUE(pixels == RgbaAs(other.name, plain)) << other.name << ", " << count << " pixels, trial " << trial;
        }
      }
    }
  }
}

TEST(PixelOrder, FlattenInEveryOrderEqualsFlattenInRgba) {
  std::mt19937 random(24);
  const std::vector<uint8_t> pixels = RunsOfAlphas(1031, random);
  const velmora::Pixel background{255, 9, 130, 251};
  std::vector<uint8_t> rgba = pixels;
  glow::FlattenRun(glow::CompositeLoop::Plain, background, rgba.data(), 1031);
  for (const auto& other : kOtherOrders) {
    for (const glow::CompositeLoop loop : {glow::CompositeLoop::Plain, glow::CompositeLoop::Vector}) {
      std::vector<uint8_t> reordered = RgbaAs(other.name, pixels);
      glow::FlattenRun(loop, background, reordered.data(), 1031, other.order);
      EXPECT_TRUE(reordered == RgbaAs(other.name, rgba)) << other.name;
    }
  }
}

// The whole frame's steps as the run takes them: the layer placed over its glow, the canvas
// padded with the glow's colour made transparent, then flattened.
TEST(PixelOrder, CompositeCanvasAndFlattenOfAFrameInEveryOrderEqualTheRgbaFrame) {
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
  for (const auto& other : kOtherOrders) {
    const minihost::RgbaImage otherLayer{layer.width, layer.height, RgbaAs(other.name, layer.pixels)};
    const minihost::RgbaImage otherGlow{glow.width, glow.height, RgbaAs(other.name, glow.pixels)};
    const std::vector<std::vector<uint8_t>> steps = finish(otherLayer, otherGlow, other.order);
    for (size_t step = 0; step < 2; ++step) {
      EXPECT_TRUE(steps[step] == RgbaAs(other.name, rgba[step])) << other.name << ", step " << step;
    }
  }
}

}  // namespace
}  // namespace outerglow
