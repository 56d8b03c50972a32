// The whole effect against the naive reference, exact to the byte: random layers,
// sizes, Blur and Intensity values, render scales, qualities and colours, rendered
// through the loaded module as a host renders (frame setup, an output of the size
// asked for, the layer at the origin returned, render).
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rigs/RenderRig.h"

namespace render_test {
namespace {


// Draws random cases from a fixed-seed generator and renders each through the host. The first test
// rebuilds the expected image step by step with the reference: geometry, placement of the layer's
// alpha, glow alpha, then colour. The second needs no reference, since it compares threaded
// renders with serial ones of the same inputs. A case and its layer come from one generator, so
// adding, removing or reordering a draw changes everything drawn after it.
struct Case {
  int32_t layerWidth;
  int32_t layerHeight;
  FrameSettings settings;
};

std::string Describe(const Case& c) {
  return "layer " + std::to_string(c.layerWidth) + "x" + std::to_string(c.layerHeight) + " " + Describe(c.settings);
}

// Layers with what a glow meets in practice: noise, solid blocks, single dots, soft ramps.
minihost::RgbaImage RandomLayer(std::mt19937& random, int32_t width, int32_t height) {
  minihost::RgbaImage layer;
  layer.width = width;
  layer.height = height;
  layer.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  std::uniform_int_distribution<int> byte(0, 255);
  const int pattern = std::uniform_int_distribution<int>(0, 3)(random);
  // For pattern 1, the right margin mirrors the left and the block runs down to the last row: a 10
  // x 10 layer is opaque in columns 2 to 7, rows 3 to 9. At width 1 the margin is 0, so the single
  // column still holds the block.
  const int32_t blockLeft = width / 4, blockTop = height / 3;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* px = &layer.pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(byte(random));  // never survives the colouring
      int alpha = 0;
      switch (pattern) {
        case 0: alpha = byte(random); break;
        case 1: alpha = (x >= blockLeft && y >= blockTop && x < width - blockLeft) ? 255 : 0; break;
        // About one pixel in 16 is opaque.
        case 2: alpha = byte(random) < 16 ? 255 : 0; break;
        // Runs from 0 in the first column to 255 in the last. A one-pixel width divides by 1
        // instead of 0 and gives alpha 0.
        default: alpha = (x * 255) / (width > 1 ? width - 1 : 1); break;
      }
      px[3] = static_cast<uint8_t>(alpha);
    }
  }
  return layer;
}

// Both bounds are inclusive, so a layer has at least one pixel.
Case RandomCase(std::mt19937& random) {
  Case c{};
  c.layerWidth = std::uniform_int_distribution<int32_t>(1, 40)(random);
  c.layerHeight = std::uniform_int_distribution<int32_t>(1, 40)(random);
  c.settings = RandomFrameSettings(random);
  return c;
}

TEST_F(RenderTest, RandomRendersEqualTheReference) {
  std::mt19937 random(20240531);
  for (int i = 0; i < 160; ++i) {
    const Case c = RandomCase(random);
    SCOPED_TRACE("case " + std::to_string(i) + ": " + Describe(c));
    const minihost::RgbaImage layer = RandomLayer(random, c.layerWidth, c.layerHeight);

    const minihost::RenderOutcome outcome = host().Render(layer, ToEffectSettings(c.settings));
    ASSERT_EQ(outcome.code, 0) << outcome.message;

    const render_reference::Geometry g =
        render_reference::FrameGeometry(c.layerWidth, c.layerHeight, c.settings.blur, c.settings.scale);
    // Checked before any pixel, because the expected planes below are laid out with the
    // reference's size and origin.
    ASSERT_EQ(outcome.glow.width, g.width);
    ASSERT_EQ(outcome.glow.height, g.height);
    ASSERT_EQ(outcome.originX, g.originX);
    ASSERT_EQ(outcome.originY, g.originY);

    std::vector<uint8_t> layerAlpha;
    // Alpha is the fourth byte of each pixel.
    for (size_t p = 3; p < layer.pixels.size(); p += 4) layerAlpha.push_back(layer.pixels[p]);
    const std::vector<uint8_t> placed =
        render_reference::Placed(layerAlpha, c.layerWidth, {0, 0, c.layerWidth, c.layerHeight},
                                      g.originX, g.originY, g.width, g.height);
    const std::vector<uint8_t> alpha =
        render_reference::GlowAlpha(placed, g.width, g.height, c.settings.blur, c.settings.intensity, c.settings.scale);

    // Pixels with alpha 0 carry the glow colour too, and the colour is not multiplied by alpha.
    std::vector<uint8_t> expected;
    expected.reserve(alpha.size() * 4);
    for (uint8_t a : alpha) expected.insert(expected.end(), {c.settings.colour.red, c.settings.colour.green, c.settings.colour.blue, a});
    ASSERT_EQ(outcome.glow.pixels.size(), expected.size());
    for (size_t p = 0; p < expected.size(); ++p) {
      // With a width of 11, byte 94 belongs to pixel 23, reported as (1, 2), byte 2.
      const auto pixel = static_cast<int32_t>(p / 4);
      ASSERT_EQ(outcome.glow.pixels[p], expected[p])
          << "at (" << pixel % g.width << ", " << pixel / g.width << "), byte " << p % 4 << " of RGBA";
    }
  }
}

// Render is declared safe on several threads at once: renders running together through one
// module each equal the same render done alone.
TEST_F(RenderTest, ConcurrentRendersEqualSerialOnes) {
  constexpr size_t kJobs = 12, kThreads = 4;
  std::mt19937 random(977);
  std::vector<minihost::RgbaImage> layers;
  std::vector<minihost::EffectSettings> settings;
  std::vector<minihost::RenderOutcome> alone;
  for (size_t j = 0; j < kJobs; ++j) {
    const Case c = RandomCase(random);
    layers.push_back(RandomLayer(random, c.layerWidth, c.layerHeight));
    settings.push_back(ToEffectSettings(c.settings));
    alone.push_back(host().Render(layers[j], settings[j]));
  }
  // Sized up front so that the threads only assign to existing elements and the vector never
  // reallocates under them.
  std::vector<minihost::RenderOutcome> together(kJobs);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Thread 1 takes jobs 1, 5 and 9; no two threads share a job, so the results need no lock.
      for (size_t j = t; j < kJobs; j += kThreads) together[j] = host().Render(layers[j], settings[j]);
    });
  }
  // All results must be written before the comparison reads them.
  for (std::thread& thread : threads) thread.join();
  for (size_t j = 0; j < kJobs; ++j) {
    EXPECT_EQ(together[j].code, alone[j].code) << "job " << j;
    EXPECT_EQ(together[j].glow.pixels, alone[j].glow.pixels) << "job " << j;
  }
}

}  // namespace
}  // namespace render_test
