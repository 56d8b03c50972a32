// The layer over its glow and the flattening, against the straight-alpha formulas in real numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "glow/Composite.h"
#include "glow/Finish.h"
#include "WorkerPool.h"

namespace glow {
namespace {

minihost::RgbaImage Solid(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  minihost::RgbaImage image;
  image.width = width;
  image.height = height;
  for (int32_t i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
  return image;
}

// a = aL + aG (1 - aL), c = (cL aL + cG aG (1 - aL)) / a, in real numbers on the 0..255 scale.
void ReferenceOver(const uint8_t* layer, const uint8_t* glow, double* out) {
  const double aL = layer[3] / 255.0, aG = glow[3] / 255.0;
  const double a = aL + aG * (1 - aL);
  if (a == 0) {
    for (int c = 0; c < 4; ++c) out[c] = glow[c];
    return;
  }
  for (int c = 0; c < 3; ++c) out[c] = (layer[c] * aL + glow[c] * aG * (1 - aL)) / a;
  out[3] = a * 255;
}

// Rounded to nearest: within half a step of the exact value (either neighbour at a tie).
constexpr double kNearest = 0.5 + 1e-9;

// Every pair of alphas, with random colours: one row of layer pixels over one row of glow.
TEST(CompositeLayerOverGlow, MatchesTheFormulaForEveryAlphaPair) {
  std::mt19937 random(5);
  minihost::RgbaImage layer = Solid(256, 256, 0, 0, 0, 0);
  minihost::RgbaImage glow = layer;
  for (size_t i = 0; i < layer.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      layer.pixels[i + static_cast<size_t>(c)] = static_cast<uint8_t>(random());
      glow.pixels[i + static_cast<size_t>(c)] = static_cast<uint8_t>(random());
    }
    layer.pixels[i + 3] = static_cast<uint8_t>((i / 4) % 256);
    glow.pixels[i + 3] = static_cast<uint8_t>((i / 4) / 256);
  }
  minihost::RgbaImage result = glow;
  CompositeLayerOverGlow(layer, 0, 0, &result);
  for (size_t i = 0; i < layer.pixels.size(); i += 4) {
    double exact[4];
    ReferenceOver(&layer.pixels[i], &glow.pixels[i], exact);
    for (size_t c = 0; c < 4; ++c) {
      ASSERT_NEAR(result.pixels[i + c], exact[c], kNearest) << "alphas " << int{layer.pixels[i + 3]} << " over "
                                                   << int{glow.pixels[i + 3]} << ", channel " << c;
    }
  }
}

// The layer lands at the origin and is cut where it leaves the glow, on any side.
TEST(CompositeLayerOverGlow, PlacesAndClipsTheLayer) {
  const struct {
    int32_t originX, originY;
  } kOrigins[] = {{0, 0}, {2, 1}, {-1, -2}, {4, 3}, {-3, 0}, {6, 0}};
  const minihost::RgbaImage layer = Solid(3, 3, 200, 100, 50, 255);
  for (const auto& o : kOrigins) {
    minihost::RgbaImage glow = Solid(5, 4, 1, 2, 3, 0);
    CompositeLayerOverGlow(layer, o.originX, o.originY, &glow);
    for (int32_t y = 0; y < glow.height; ++y) {
      for (int32_t x = 0; x < glow.width; ++x) {
        const bool covered = x >= o.originX && x < o.originX + 3 && y >= o.originY && y < o.originY + 3;
        const uint8_t* p = &glow.pixels[static_cast<size_t>(y * glow.width + x) * 4];
        EXPECT_EQ(p[0], covered ? 200 : 1) << o.originX << "," << o.originY << " at " << x << "," << y;
        EXPECT_EQ(p[3], covered ? 255 : 0) << o.originX << "," << o.originY << " at " << x << "," << y;
      }
    }
  }
}

TEST(FlattenOnto, MixesWithTheBackgroundByAlpha) {
  minihost::RgbaImage image = Solid(256, 1, 250, 10, 128, 0);
  for (size_t i = 0; i < 256; ++i) image.pixels[i * 4 + 3] = static_cast<uint8_t>(i);
  FlattenOnto(velmora::Pixel{255, 20, 240, 128}, &image);
  const double colour[3] = {250, 10, 128}, backdrop[3] = {20, 240, 128};
  for (size_t i = 0; i < 256; ++i) {
    const double a = static_cast<double>(i) / 255.0;
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(image.pixels[i * 4 + c], colour[c] * a + backdrop[c] * (1 - a), kNearest) << i << " " << c;
    }
    EXPECT_EQ(image.pixels[i * 4 + 3], 255);
  }
}

// The vector loops against the plain ones, byte for byte: every pair of alphas with random
// colours, and runs of every length around the vector width so that the tails are covered.
TEST(CompositeRun, TheVectorLoopEqualsThePlainLoopForEveryAlphaPair) {
  std::mt19937 random(9);
  std::vector<uint8_t> layer(size_t{4} * 65536), glow(layer.size());
  for (size_t i = 0; i < layer.size(); ++i) {
    layer[i] = static_cast<uint8_t>(random());
    glow[i] = static_cast<uint8_t>(random());
  }
  for (size_t p = 0; p < 65536; ++p) {
    layer[4 * p + 3] = static_cast<uint8_t>(p % 256);
    glow[4 * p + 3] = static_cast<uint8_t>(p / 256);
  }
  for (const size_t count : {size_t{65536}, size_t{1}, size_t{3}, size_t{5}, size_t{7}}) {
    std::vector<uint8_t> plain(glow.begin(), glow.begin() + static_cast<std::ptrdiff_t>(4 * count));
    std::vector<uint8_t> vector = plain;
    CompositeRun(CompositeLoop::Plain, layer.data(), plain.data(), count);
    CompositeRun(CompositeLoop::Vector, layer.data(), vector.data(), count);
    ASSERT_TRUE(plain == vector) << count << " pixels";
  }
}

TEST(FlattenRun, TheVectorLoopEqualsThePlainLoopForEveryAlphaAndBackdrop) {
  std::mt19937 random(10);
  std::vector<uint8_t> pixels(size_t{4} * 4099);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? i / 4 : random());
  for (int trial = 0; trial < 16; ++trial) {
    const velmora::Pixel background{255, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                    static_cast<uint8_t>(random())};
    std::vector<uint8_t> plain = pixels, vector = pixels;
    FlattenRun(CompositeLoop::Plain, background, plain.data(), 4099);
    FlattenRun(CompositeLoop::Vector, background, vector.data(), 4099);
    ASSERT_TRUE(plain == vector) << "trial " << trial;
  }
}

// The vector flattening divides by 255 as (y * 0x8081) >> 23: exact for every 16-bit y.
TEST(FlattenRun, TheDivisionByTwoHundredFiftyFiveIsExactForEverySixteenBitValue) {
  for (uint32_t y = 0; y < 65536; ++y) ASSERT_EQ((y * 0x8081u) >> 23, y / 255) << y;
}

// Bands of rows on the pool give the bytes one thread gives, for a layer placed partly outside.
TEST(CompositeLayerOverGlow, BandsOnThePoolEqualOneThread) {
  std::mt19937 random(12);
  minihost::RgbaImage layer = Solid(640, 300, 0, 0, 0, 0);
  minihost::RgbaImage glow = Solid(700, 420, 0, 0, 0, 0);
  for (uint8_t& byte : layer.pixels) byte = static_cast<uint8_t>(random());
  for (uint8_t& byte : glow.pixels) byte = static_cast<uint8_t>(random());
  minihost::WorkerPool& pool = minihost::WorkerPool::Shared();
  const unsigned threadsBefore = pool.threads();
  minihost::RgbaImage results[2] = {glow, glow};
  const unsigned threadCounts[2] = {1, 7};
  for (int run = 0; run < 2; ++run) {
    pool.SetThreads(threadCounts[run]);
    CompositeLayerOverGlow(layer, 90, -20, &results[run]);
    FlattenOnto(velmora::Pixel{255, 9, 99, 199}, &results[run]);
  }
  pool.SetThreads(threadsBefore);
  EXPECT_TRUE(results[0].pixels == results[1].pixels);
}

// The steps after the render, done band by band where the output is (as the raw path does them),
// give FinishGlow's bytes: the layer inside, past every edge and outside the glow, in both pixel
// orders, with and without the composite and a background, in bands of one row, of seven, and
// of every row.
TEST(FinishGlowRows, BandByBandEqualsFinishGlow) {
  std::mt19937 random(21);
  const struct {
    int32_t originX, originY;
  } kPlaces[] = {{5, 4}, {-7, -3}, {30, 20}, {-40, 2}, {3, 90}};
  for (const auto& place : kPlaces) {
    for (const minihost::PixelOrder order : {minihost::PixelOrder::Rgba, minihost::PixelOrder::Argb}) {
      for (int kind = 0; kind < 3; ++kind) {
        for (const int32_t band : {1, 7, 60}) {
          Settings settings;
          settings.composite = kind != 1;
          if (kind != 0) settings.background = velmora::Pixel{255, 9, 99, 199};
          minihost::RgbaImage layer = Solid(33, 25, 0, 0, 0, 0);
          minihost::RenderOutcome outcome;
          outcome.glow = Solid(41, 37, 0, 0, 0, 0);
          outcome.originX = place.originX;
          outcome.originY = place.originY;
          for (uint8_t& byte : layer.pixels) byte = static_cast<uint8_t>(random());
          for (uint8_t& byte : outcome.glow.pixels) byte = static_cast<uint8_t>(random());
          minihost::RgbaImage rows = outcome.glow;
          const minihost::RgbaImage layerCopy = layer;
          minihost::RgbaImage canvas;
          const Finished finished = FinishGlow(settings, &layer, &outcome, &canvas, order);
          for (int32_t first = 0; first < rows.height; first += band) {
            FinishGlowRows(settings, layerCopy, place.originX, place.originY, rows.pixels.data(), rows.width,
                           rows.height, first, std::min(rows.height, first + band), order);
          }
          EXPECT_TRUE(finished.image->pixels == rows.pixels)
              << "origin " << place.originX << ", " << place.originY << ", kind " << kind << ", band " << band
              << (order == minihost::PixelOrder::Argb ? ", argb" : ", rgba");
        }
      }
    }
  }
}

}  // namespace
}  // namespace glow
