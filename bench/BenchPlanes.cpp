// Draws the benchmark glow mask: shapes are rasterised inside their own bounding
// boxes and merged by maximum, as overlapping parts of one layer would be.
#include "BenchPlanes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace bench {
namespace {

// splitmix64: a fixed, portable sequence (the standard distributions differ between libraries).
class Sequence {
 public:
  explicit Sequence(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15u;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Uniform in [low, high).
  double Between(double low, double high) {
    // The top 53 bits make an exact double in [0, 1).
    const double unit = static_cast<double>(Next() >> 11) * 0x1.0p-53;
    return low + (high - low) * unit;
  }

 private:
  uint64_t state_;
};

uint8_t ToSample(double coverage) {
  return static_cast<uint8_t>(std::lround(255.0 * std::clamp(coverage, 0.0, 1.0)));
}

class Canvas {
 public:
  explicit Canvas(BytePlane& plane) : plane_(plane) {}

  // Calls coverage(x, y) for every pixel of the box clipped to the plane and keeps the larger value.
  template <typename Coverage>
  void Draw(double left, double top, double right, double bottom, Coverage coverage) {
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(left)));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(top)));
    const int32_t x1 = std::min(plane_.width, static_cast<int32_t>(std::ceil(right)) + 1);
    const int32_t y1 = std::min(plane_.height, static_cast<int32_t>(std::ceil(bottom)) + 1);
    for (int32_t y = y0; y < y1; ++y) {
      uint8_t* row = plane_.samples.data() + static_cast<size_t>(y) * static_cast<size_t>(plane_.width);
      for (int32_t x = x0; x < x1; ++x) {
        const uint8_t value = ToSample(coverage(x + 0.5, y + 0.5));
        row[x] = std::max(row[x], value);
      }
    }
  }

 private:
  BytePlane& plane_;
};

// One pixel of anti-aliasing: coverage of a point at signed distance `inside` within an edge.
double HardEdge(double inside) { return std::clamp(inside + 0.5, 0.0, 1.0); }

void DrawShape(Canvas& canvas, Sequence& random, double unit, double width, double height) {
  const double cx = random.Between(0.0, width);
  const double cy = random.Between(0.0, height);
  const double size = unit * random.Between(20.0, 160.0);
  const double level = random.Between(0.6, 1.0);
  switch (random.Next() % 6) {
    case 0: {  // a solid panel with hard edges
      const double hw = size * random.Between(0.5, 1.5);
      const double hh = size * random.Between(0.3, 1.0);
      canvas.Draw(cx - hw, cy - hh, cx + hw, cy + hh, [=](double x, double y) {
        return level * HardEdge(std::min(hw - std::abs(x - cx), hh - std::abs(y - cy)));
      });
      break;
    }
    case 1: {  // a disc with a hole: a ring
      const double outer = size;
      const double inner = size * random.Between(0.3, 0.8);
      canvas.Draw(cx - outer, cy - outer, cx + outer, cy + outer, [=](double x, double y) {
        const double d = std::hypot(x - cx, y - cy);
        return HardEdge(std::min(outer - d, d - inner));
      });
      break;
    }
    case 2: {  // a soft spot: a long linear ramp from the centre outwards
      const double reach = size * 1.5;
      canvas.Draw(cx - reach, cy - reach, cx + reach, cy + reach, [=](double x, double y) {
        return level * (1.0 - std::hypot(x - cx, y - cy) / reach);
      });
      break;
    }
    case 3: {  // a thin stroke, one to four pixels wide
      const double angle = random.Between(0.0, 3.14159265358979);
      const double length = size * 2.0;
      const double half = unit * random.Between(0.5, 2.0);
      const double dx = std::cos(angle);
      const double dy = std::sin(angle);
      canvas.Draw(cx - length - half, cy - length - half, cx + length + half, cy + length + half,
                  [=](double x, double y) {
                    const double along = (x - cx) * dx + (y - cy) * dy;
                    const double across = -(x - cx) * dy + (y - cy) * dx;
                    return HardEdge(std::min(length - std::abs(along), half - std::abs(across)));
                  });
      break;
    }
    case 4: {  // lettering: a row of glyph-like boxes with counters (holes) and stems
      const double glyph = size * 0.35;
      const double stem = std::max(unit * 2.0, glyph * 0.18);
      const int count = 3 + static_cast<int>(random.Next() % 6);
      for (int i = 0; i < count; ++i) {
        const double gx = cx + i * glyph * 1.2;
        const bool open = (random.Next() % 2) != 0;
        canvas.Draw(gx, cy, gx + glyph, cy + glyph * 1.4, [=](double x, double y) {
          const double outer = std::min(std::min(x - gx, gx + glyph - x), std::min(y - cy, cy + glyph * 1.4 - y));
          const double hole = stem - outer;  // positive inside the stroke band
          const double band = open ? HardEdge(std::min(outer, hole)) : HardEdge(outer);
          return band;
        });
      }
      break;
    }
    default: {  // a panel with a soft (feathered) border
      const double hw = size;
      const double hh = size * random.Between(0.4, 1.0);
      const double feather = size * random.Between(0.1, 0.5);
      canvas.Draw(cx - hw, cy - hh, cx + hw, cy + hh, [=](double x, double y) {
        const double inside = std::min(hw - std::abs(x - cx), hh - std::abs(y - cy));
        return level * inside / feather;
      });
      break;
    }
  }
}

}  // namespace

BytePlane MakeGlowMaskPlane(int32_t width, int32_t height) {
  BytePlane plane;
  plane.width = width;
  plane.height = height;
  plane.samples.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // Shape sizes are in pixels of a 1080-line frame; their number grows with the area.
  const double unit = std::min(width, height) / 1080.0;
  const double frames = PixelCount(width, height) / PixelCount(1920, 1080);
  const int shapes = std::max(4, static_cast<int>(std::lround(60.0 * frames / std::max(unit * unit, 1e-3))));
  Sequence random(0x6C6C73u);
  Canvas canvas(plane);
  for (int i = 0; i < shapes; ++i) DrawShape(canvas, random, std::max(unit, 0.05), width, height);
  return plane;
}

const BytePlane& CachedGlowMaskPlane(int32_t width, int32_t height) {
  static std::mutex lock;
  static std::map<std::pair<int32_t, int32_t>, BytePlane> planes;
  const std::lock_guard<std::mutex> guard(lock);
  auto found = planes.find({width, height});
  if (found == planes.end()) found = planes.emplace(std::make_pair(width, height), MakeGlowMaskPlane(width, height)).first;
  return found->second;
}

}  // namespace bench
