// The streamed schedule at every vector level, with the band height forced small and odd so that
// band edges, ring wrap-arounds and the short last band fall on every kind of row: plain planes
// (every intermediate row still written), frames reached through row hooks (working rows in rings),
// and destinations that overlap the source without being its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Levels.h"
#include "reference/ReferenceTentBlur.h"
#include "TestPlanes.h"
#include "blur/StreamingStores.h"
#include "blur/TentBlurJob.h"

namespace {

constexpr int32_t kOne = 65536;  // 1.0 and 1 % in 16.16
constexpr uint8_t kGuardByte = 0x5A;
constexpr uint16_t kGuardSample = 0xA55A;

class BandSchedule : public blurtest::EveryLevel {};
INSTANTIATE_TEST_SUITE_P(, BandSchedule, ::testing::ValuesIn(blurtest::AllLevels()), blurtest::LevelParamName);

// Band heights: one row, a few, around the vector passes' sixteen-row groups, and the driver's own.
constexpr int32_t kBandRows[] = {1, 2, 3, 7, 15, 16, 17, 33, 0};

// Heights around a band, around the ring's 2r + 2 and the ring with its band, and a few rings tall.
std::vector<int32_t> HeightsAround(int32_t radius, int32_t band) {
  const int32_t b = band > 0 ? band : 16;
  std::vector<int32_t> heights = {1, 2, 2 * radius, 2 * radius + 1};
  for (const int32_t base : {b, 2 * b, 2 * radius + 2, 2 * radius + 2 + b, 3 * (2 * radius + 2 + b)}) {
    for (int32_t d = -1; d <= 1; ++d) {
      if (base + d >= 1) heights.push_back(base + d);
    }
  }
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  return heights;
}

std::string Where(int32_t width, int32_t height, int32_t radius, int32_t band) {
  return std::to_string(width) + " x " + std::to_string(height) + ", r " + std::to_string(radius) + ", band " +
         std::to_string(band);
}

// Plain planes, in place and apart: the destination and every intermediate row as TentBlurPlane
// promises them, whatever the band.
TEST_P(BandSchedule, PlainPlanesMatchTheReferenceForEveryBand) {
  std::mt19937 rng(71);
  for (const int32_t radius : {2, 5, 17, 50}) {
    for (const int32_t band : kBandRows) {
      for (const int32_t height : HeightsAround(radius, band)) {
        const int32_t width = 19 + (height % 23);
        const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kNoise, width, height, rng);
        const int32_t blur = radius * kOne;
        const int32_t intensity = (height % 3) * 250 * kOne;
        const std::vector<uint8_t> want = reference::ReferenceTentBlur(plane.data(), width, height, blur, intensity);
        const std::vector<uint16_t> wantIntermediate =
            reference::ReferenceIntermediate(plane.data(), width, height, radius);
        for (const bool inPlace : {true, false}) {
          std::vector<uint8_t> source = plane;
          std::vector<uint8_t> separate(plane.size(), kGuardByte);
          uint8_t* destination = inPlace ? source.data() : separate.data();
          std::vector<uint16_t> intermediate(plane.size(), kGuardSample);
          std::vector<uint32_t> scratch(static_cast<size_t>(2 * width), 0xDEADBEEFu);
          const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
          lls::RunTentBlur({blur, intensity, {source.data(), width}, {intermediate.data(), 2 * width},
                            {destination, width}, rect, rect, scratch.data(), GetParam(), band, nullptr});
          const std::string where = Where(width, height, radius, band) + (inPlace ? ", in place" : ", apart");
          ASSERT_EQ(std::vector<uint8_t>(destination, destination + plane.size()), want) << where;
          ASSERT_EQ(intermediate, wantIntermediate) << where;
          if (!inPlace) {
            ASSERT_EQ(source, plane) << where;
          }
        }
      }
    }
  }
}

// The intermediate plane as a ring of working rows, for callers that do not want the 8.8 plane: the
// destination as the reference has it, in place and apart, and nothing written past the ring's rows.
TEST_P(BandSchedule, AnIntermediateRingGivesTheSameBytesAndStaysInItsRows) {
  std::mt19937 rng(29);
  for (const int32_t radius : {2, 5, 17, 50}) {
    for (const int32_t band : kBandRows) {
      for (const int32_t height : HeightsAround(radius, band)) {
        const int32_t width = 17 + (height % 29);
        const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kNoise, width, height, rng);
        const int32_t blur = radius * kOne;
        const int32_t intensity = (height % 3) * 250 * kOne;
        const std::vector<uint8_t> want = reference::ReferenceTentBlur(plane.data(), width, height, blur, intensity);
        const int32_t bandRows = band > 0 ? band : lls::BandRowsFor(width);
        const int32_t ringRows =
            band > 0 ? lls::IntermediateRingRows(radius, std::min(bandRows, height), height)
                     : lls::TentBlurRingRows(blur, width, height);
        ASSERT_LE(ringRows, height);
        for (const bool inPlace : {true, false}) {
          std::vector<uint8_t> source = plane;
          std::vector<uint8_t> separate(plane.size(), kGuardByte);
          uint8_t* destination = inPlace ? source.data() : separate.data();
          // The ring, then a guard row that must keep its samples.
          std::vector<uint16_t> ring(static_cast<size_t>(ringRows + 1) * static_cast<size_t>(width), kGuardSample);
          std::vector<uint32_t> scratch(static_cast<size_t>(2 * width), 0xDEADBEEFu);
          const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
          lls::TentBlurJob job{blur, intensity, {source.data(), width}, {ring.data(), 2 * width},
                               {destination, width}, rect, rect, scratch.data(), GetParam(), band, nullptr};
          job.intermediateRing = true;
          lls::RunTentBlur(job);
          const std::string where = Where(width, height, radius, band) + (inPlace ? ", in place" : ", apart");
          ASSERT_EQ(std::vector<uint8_t>(destination, destination + plane.size()), want) << where;
          ASSERT_TRUE(std::all_of(ring.end() - width, ring.end(), [](uint16_t v) { return v == kGuardSample; }))
              << where;
          if (!inPlace) {
            ASSERT_EQ(source, plane) << where;
          }
        }
      }
    }
  }
}

// An ARGB frame with padded rows, reached through the hooks as the glow mask builder reaches it.
struct Frame {
  int32_t width;
  int32_t height;
  int32_t rowBytes;  // 4 · width plus padding
  std::vector<uint8_t> bytes;
  std::vector<int32_t> filled;  // rows in the order they were asked for
  std::vector<int32_t> taken;   // rows in the order they were handed back
  bool takenTooEarly = false;   // a row came back before the rows its tent reaches had been asked for
  int32_t radius = 0;

  uint8_t* Alpha(int32_t row) { return bytes.data() + static_cast<size_t>(row) * static_cast<size_t>(rowBytes); }

  static void Fill(void* context, int32_t row, uint8_t* samples) {
    auto& frame = *static_cast<Frame*>(context);
    frame.filled.push_back(row);
    for (int32_t x = 0; x < frame.width; ++x) {
      samples[x] = frame.Alpha(row)[4 * x];
    }
  }

  static void Take(void* context, int32_t row, const uint8_t* samples) {
    auto& frame = *static_cast<Frame*>(context);
    const int32_t reach = std::min(row + frame.radius - 1, frame.height - 1);
    frame.takenTooEarly = frame.takenTooEarly || static_cast<int32_t>(frame.filled.size()) <= reach;
    frame.taken.push_back(row);
    for (int32_t x = 0; x < frame.width; ++x) {
      frame.Alpha(row)[4 * x] = samples[x];
    }
  }
};

// Through the hooks the mask and the intermediate plane are rings of working rows: the alpha comes
// back as the reference blurs it, every row is asked for and handed back once and in order (or, where
// the hooks offer the frame's pixel rows and the level reads or writes them itself, none is asked for
// or handed back), the
// colour bytes and row padding stay, and the working rows stay inside the rows the job promises.
TEST_P(BandSchedule, HookedFramesMatchTheReferenceForEveryBand) {
  std::mt19937 rng(73);
  for (const int32_t radius : {2, 5, 17, 50}) {
    for (const int32_t band : kBandRows) {
      for (const int32_t height : HeightsAround(radius, band)) {
        const int32_t width = 17 + (height % 29);
        const std::vector<uint8_t> alpha = blurtest::MakePlane(blurtest::PlaneKind::kSparseMask, width, height, rng);
        for (const bool intoFrame : {false, true}) {
          Frame frame{width, height, 4 * width + 3, {}, {}, {}, false, radius};
          frame.bytes.resize(static_cast<size_t>(frame.rowBytes) * static_cast<size_t>(height));
          for (uint8_t& b : frame.bytes) {
            b = static_cast<uint8_t>(rng());
          }
          for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
              frame.Alpha(y)[4 * x] = alpha[static_cast<size_t>(y * width + x)];
            }
          }
          std::vector<uint8_t> want = frame.bytes;
          const int32_t blur = radius * kOne - 5;  // a fraction below the step rounds up to r itself
          const int32_t intensity = (height % 2) * 600 * kOne;
          const std::vector<uint8_t> blurred = reference::ReferenceTentBlur(alpha.data(), width, height, blur, intensity);
          for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
              want[static_cast<size_t>(y) * static_cast<size_t>(frame.rowBytes) + 4 * static_cast<size_t>(x)] =
                  blurred[static_cast<size_t>(y * width + x)];
            }
          }

          // Mask and intermediate handles as the builder takes them, full size, filled with guards.
          std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height), kGuardByte);
          std::vector<uint16_t> intermediate(mask.size(), kGuardSample);
          std::vector<uint32_t> scratch(static_cast<size_t>(2 * width), 0xDEADBEEFu);
          // The frame's rows offered as pixel rows too: a level that writes them itself hands none back.
          lls::BlurRowHooks hooks{&frame, Frame::Fill, Frame::Take};
          if (intoFrame) hooks.pixelRows = {frame.bytes.data(), frame.rowBytes, lls::kUnwrappedRows};
          const bool readsPixels = intoFrame && lls::PassesAt(GetParam()).accumulateFromPixels != nullptr;
        const bool writesPixels = intoFrame && lls::PassesAt(GetParam()).gainIntoPixels != nullptr;
          const lls::PlaneRef maskPlane{mask.data(), width};
          const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
          lls::RunTentBlur({blur, intensity, maskPlane, {intermediate.data(), 2 * width}, maskPlane, rect, rect,
                            scratch.data(), GetParam(), band, &hooks});

          const std::string where = Where(width, height, radius, band) + (intoFrame ? ", pixel rows" : "");
          ASSERT_EQ(frame.bytes, want) << where;
          std::vector<int32_t> inOrder(static_cast<size_t>(height));
          for (int32_t y = 0; y < height; ++y) inOrder[static_cast<size_t>(y)] = y;
          ASSERT_EQ(frame.filled, readsPixels ? std::vector<int32_t>{} : inOrder) << where;
          ASSERT_EQ(frame.taken, writesPixels ? std::vector<int32_t>{} : inOrder) << where;
          ASSERT_FALSE(frame.takenTooEarly) << where;
          // Working mask rows: the band's source rows and at least two destination rows, no more.
          const int32_t bandRows = band > 0 ? band : lls::BandRowsFor(width);
          const auto workingRows = static_cast<size_t>(std::min(std::max(bandRows, 2), height));
          ASSERT_TRUE(std::all_of(mask.begin() + static_cast<ptrdiff_t>(workingRows * static_cast<size_t>(width)),
                                  mask.end(), [](uint8_t b) { return b == kGuardByte; }))
              << where << ": mask rows past the working rows written";
          // The intermediate ring: 2r + 2 rows and a band, rounded up to whole bands.
          const int32_t live = 2 * radius + 2 + bandRows;
          const auto ringRows =
              static_cast<size_t>(std::min((live + bandRows - 1) / bandRows * bandRows, height));
          ASSERT_TRUE(std::all_of(intermediate.begin() + static_cast<ptrdiff_t>(ringRows * static_cast<size_t>(width)),
                                  intermediate.end(), [](uint16_t s) { return s == kGuardSample; }))
              << where << ": intermediate rows past the ring written";
        }
      }
    }
  }
}

// A destination that overlaps the source a few rows up or down (same stride, so not the same rows)
// must wait for the whole source: the result is the reference blur of the source as it was.
TEST_P(BandSchedule, OverlappingDestinationsSeeTheWholeSource) {
  std::mt19937 rng(79);
  const int32_t width = 37;
  for (const int32_t radius : {2, 9, 50}) {
    for (const int32_t height : {5, 2 * radius + 3, 3 * radius + 40}) {
      const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kNoise, width, height, rng);
      const std::vector<uint8_t> want = reference::ReferenceTentBlur(plane.data(), width, height, radius * kOne, 0);
      for (const int32_t shift : {-3, -1, 1, 2, 7}) {
        for (const int32_t band : {1, 16, 0}) {
          const int32_t margin = 8;  // rows before and after the source
          std::vector<uint8_t> buffer(static_cast<size_t>(width * (height + 2 * margin)), kGuardByte);
          uint8_t* source = buffer.data() + margin * width;
          std::copy(plane.begin(), plane.end(), source);
          uint8_t* destination = source + shift * width;
          std::vector<uint16_t> intermediate(plane.size());
          std::vector<uint32_t> scratch(static_cast<size_t>(2 * width));
          const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
          lls::RunTentBlur({radius * kOne, 0, {source, width}, {intermediate.data(), 2 * width}, {destination, width},
                            rect, rect, scratch.data(), GetParam(), band, nullptr});
          ASSERT_EQ(std::vector<uint8_t>(destination, destination + plane.size()), want)
              << Where(width, height, radius, band) << ", destination " << shift << " rows on";
        }
      }
    }
  }
}

// A plane past the streaming size whose destination overlaps it one row down is blurred whole
// first, with the horizontal pass's tiles going around the caches: the same bytes as the scalar path.
TEST_P(BandSchedule, LargeOverlappingPlanesStreamTheWholeSourceFirst) {
  if (GetParam() == lls::VectorLevel::kScalar) {
    GTEST_SKIP() << "the scalar path is the yardstick here";
  }
  std::mt19937 rng(83);
  const int32_t width = 2048;  // every row 16-byte aligned where the buffer is
  const auto height = static_cast<int32_t>(lls::kStreamingPlaneBytes / (3 * width) + 1);
  ASSERT_TRUE(lls::StreamsStores(int64_t{width} * height));
  const std::vector<uint8_t> plane = blurtest::MakePlane(blurtest::PlaneKind::kSparseMask, width, height, rng);
  const auto run = [&](lls::VectorLevel level) {
    std::vector<uint8_t> buffer(static_cast<size_t>(width) * static_cast<size_t>(height + 1));
    std::copy(plane.begin(), plane.end(), buffer.begin());
    std::vector<uint16_t> intermediate(plane.size());
    std::vector<uint32_t> scratch(static_cast<size_t>(2 * width));
    const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    lls::RunTentBlur({50 * kOne, 0, {buffer.data(), width}, {intermediate.data(), 2 * width},
                      {buffer.data() + width, width}, rect, rect, scratch.data(), level, 0, nullptr});
    return std::make_pair(buffer, intermediate);
  };
  const auto got = run(GetParam());
  const auto want = run(lls::VectorLevel::kScalar);
  ASSERT_EQ(got.second, want.second);
  ASSERT_EQ(got.first, want.first);
}

// A frame of pixel rows past the size where the horizontal pass fetches its rows ahead, its row
// padding random and its last row ending at the end of its buffer, where the fetches run past it:
// the same bytes as the scalar path.
TEST_P(BandSchedule, LargeHookedFramesFetchedAheadMatchTheScalarPath) {
  if (GetParam() == lls::VectorLevel::kScalar) {
    GTEST_SKIP() << "the scalar path is the yardstick here";
  }
  std::mt19937 rng(89);
  const int32_t width = 1500;
  const int32_t rowBytes = 4 * width + 12;
  const int32_t height = static_cast<int32_t>(lls::kStreamingPlaneBytes / rowBytes + 1);
  ASSERT_TRUE(lls::PrefetchesSource(int64_t{rowBytes} * height));
  const std::vector<uint8_t> alpha = blurtest::MakePlane(blurtest::PlaneKind::kSparseMask, width, height, rng);
  std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * static_cast<size_t>(height - 1) + 4 * width);
  for (uint8_t& b : pixels) {
    b = static_cast<uint8_t>(rng());
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      pixels[static_cast<size_t>(y) * static_cast<size_t>(rowBytes) + 4 * static_cast<size_t>(x)] =
          alpha[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
  }
  for (const int32_t radius : {2, 50}) {
    const auto run = [&](lls::VectorLevel level) {
      Frame frame{width, height, rowBytes, pixels, {}, {}, false, radius};
      std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
      std::vector<uint16_t> intermediate(mask.size());
      std::vector<uint32_t> scratch(static_cast<size_t>(2 * width));
      lls::BlurRowHooks hooks{&frame, Frame::Fill, Frame::Take};
      hooks.pixelRows = {frame.bytes.data(), rowBytes, lls::kUnwrappedRows};
      const lls::PlaneRef maskPlane{mask.data(), width};
      const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
      lls::RunTentBlur({radius * kOne, 100 * kOne, maskPlane, {intermediate.data(), 2 * width}, maskPlane, rect,
                        rect, scratch.data(), level, 0, &hooks});
      return frame.bytes;
    };
    ASSERT_EQ(run(GetParam()), run(lls::VectorLevel::kScalar)) << "r " << radius;
  }
}

}  // namespace
