// Draws the project's sample layer: an emblem (a soft glowing disc inside a hard ring, with a
// transparent gap between them) and the word GLOW in stroked letters over a feathered swoosh.
// Everything is drawn from distances to lines and arcs, so the picture needs no font or artwork.
//
//   og_make_sample [--checkerboard] OUTPUT.png [SCALE]
// SCALE multiplies the 450 x 150 size (default 1). --checkerboard paints the layer over grey
// squares, opaque, to show its transparency in a document.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "place/OutputFile.h"
#include "png/PngIo.h"

namespace {

struct Colour {
  double r, g, b;
};

// A straight-alpha picture in floating point, painted with "over".
struct Canvas {
  int width, height;
  std::vector<double> rgba;
  Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0.0) {}
  void Paint(int x, int y, Colour c, double alpha) {
    if (alpha <= 0.0) return;
    double* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    const double under = p[3] * (1.0 - alpha);
    const double total = alpha + under;
    p[0] = (c.r * alpha + p[0] * under) / total;
    p[1] = (c.g * alpha + p[1] * under) / total;
    p[2] = (c.b * alpha + p[2] * under) / total;
    p[3] = total;
  }
};

constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// Coverage of a stroke of half-width `half` at distance `d` from its centre line: one pixel of
// anti-aliasing, so the edge is hard.
double StrokeCoverage(double d, double half) { return Clamp01(half + 0.5 - d); }

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = Clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Distance to the arc of radius r about (cx, cy) from angle `from` to `to` (degrees, counter-
// clockwise, y pointing up as on paper).
double ArcDistance(double px, double py, double cx, double cy, double r, double from, double to) {
  double angle = std::atan2(cy - py, px - cx) * 180.0 / kPi;
  if (angle < from) angle += 360.0;
  if (angle <= to) return std::fabs(std::hypot(px - cx, py - cy) - r);
  const double ends[2] = {from, to};
  double best = 1e300;
  for (double end : ends) {
    const double radians = end * kPi / 180.0;
    best = std::min(best, std::hypot(px - (cx + r * std::cos(radians)), py - (cy - r * std::sin(radians))));
  }
  return best;
}

Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace

int main(int argc, char** argv) {
  const bool checkerboard = argc > 1 && std::string(argv[1]) == "--checkerboard";
  if (checkerboard) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: og_make_sample [--checkerboard] OUTPUT.png [SCALE]\n");
    return 2;
  }
  const double s = argc == 3 ? std::atof(argv[2]) : 1.0;
  if (!(s > 0.05 && s < 20.0)) {
    std::fprintf(stderr, "og_make_sample: SCALE must lie between 0.05 and 20\n");
    return 2;
  }
  Canvas canvas(static_cast<int>(std::lround(450 * s)), static_cast<int>(std::lround(150 * s)));
  if (checkerboard) {
    constexpr int kSquare = 10;
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        const double grey = ((x / kSquare + y / kSquare) % 2) ? 102 : 153;
        canvas.Paint(x, y, Colour{grey, grey, grey}, 1.0);
      }
    }
  }

  // The emblem: a hard ring, a transparent gap, and a soft disc fading out before the gap.
  const double ex = 75 * s, ey = 75 * s;
  const Colour ringColour{60, 123, 224};
  const Colour discCore{255, 236, 170}, discEdge{255, 160, 60};
  // The word: letters 70 high with strokes 13 wide, warm white at the top to pale blue below.
  const double top = 38 * s, bottom = 108 * s, half = 6.5 * s, height = bottom - top;
  const double radius = height / 2 - half, middle = (top + bottom) / 2;
  const Colour letterTop{246, 242, 230}, letterBottom{185, 204, 242};
  const double gx = 146 * s + half + radius;          // G
  const double lx = gx + radius + half + 10 * s;      // L, its left edge
  const double lw = 0.62 * height;
  const double ox = lx + lw + 10 * s + half + radius; // O
  const double wx = ox + radius + half + 10 * s;      // W, its left edge
  const double ww = 1.12 * height;
  const Colour swooshColour{120, 170, 255};

  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double r = std::hypot(px - ex, py - ey);
      // Soft disc: opaque to radius 10, then a smooth fall to nothing at radius 32.
      const double t = Clamp01((r - 10 * s) / (22 * s));
      canvas.Paint(x, y, Mix(discCore, discEdge, Clamp01(r / (32 * s))), 1.0 - t * t * (3 - 2 * t));
      canvas.Paint(x, y, ringColour, StrokeCoverage(std::fabs(r - 49 * s), 7 * s));

      // Swoosh under the word: a Gaussian across, fading in and out along its length.
      const double along = Clamp01((px - 150 * s) / (285 * s));
      const double across = (py - (124 - 6 * along) * s) / (3.2 * s);
      canvas.Paint(x, y, swooshColour, 0.9 * std::exp(-across * across / 2) * std::sin(along * kPi));

      double d = ArcDistance(px, py, gx, middle, radius, 35, 360);
      d = std::min(d, SegmentDistance(px, py, gx + 0.15 * radius, middle, gx + radius, middle));
      d = std::min(d, SegmentDistance(px, py, lx + half, top + half, lx + half, bottom - half));
      d = std::min(d, SegmentDistance(px, py, lx + half, bottom - half, lx + lw - half, bottom - half));
      d = std::min(d, std::fabs(std::hypot(px - ox, py - middle) - radius));
      const double wpx[5] = {wx + half, wx + 0.27 * ww, wx + 0.5 * ww, wx + 0.73 * ww, wx + ww - half};
      const double wpy[5] = {top + half, bottom - half, top + 0.38 * height, bottom - half, top + half};
      for (int i = 0; i < 4; ++i) d = std::min(d, SegmentDistance(px, py, wpx[i], wpy[i], wpx[i + 1], wpy[i + 1]));
      canvas.Paint(x, y, Mix(letterTop, letterBottom, Clamp01((py - top) / height)), StrokeCoverage(d, half));
    }
  }

  minihost::RgbaImage image;
  image.width = canvas.width;
  image.height = canvas.height;
  image.pixels.resize(canvas.rgba.size());
  for (size_t i = 0; i < canvas.rgba.size(); ++i) {
    const double scale = (i % 4 == 3) ? 255.0 : 1.0;
    image.pixels[i] = static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, canvas.rgba[i] * scale))));
  }
  std::vector<uint8_t> png;
  std::string error;
  if (!outerglow::EncodePng(image, outerglow::PngCompression::Small, &png, &error) ||
      !outerglow::WriteFileAtomically(argv[1], png, &error)) {
    std::fprintf(stderr, "og_make_sample: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
