// The blur engine against the naive reference: any plane of 1 to 300 samples a side, any blur
// value (mostly 0 to 51 pixels, every radius), any intensity from 0 to 600 %, any content, blurred in
// place or into a plane of its own, rows padded or packed, stored top-down or bottom-up, at any vector
// level and with the streamed schedule's band height forced to 1 to 40 rows or left to the driver;
// the intermediate plane whole or a ring of working rows, or an ARGB frame reached through the row
// hooks with its pixel rows offered, as the glow mask builder does. Now and then a plane over 4096
// samples wide and 48 rows tall goes through the ring form callers use, which blurs it in column
// strips, or a frame of over 8 MiB, whose rows the pass fetches ahead, through the hooks; both
// against the whole-plane form. The result equals the reference (or that form) to the byte,
// nothing outside a plane's rows changes, and every buffer is exactly as large as the engine may
// use, so that a sanitizer sees one sample too far.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "reference/ReferenceTentBlur.h"
#include "blur/TentBlurJob.h"
#include "blur/TentBlurPlane.h"
#include "blur/TentParameters.h"
#include "blur/VectorLevel.h"

namespace {

constexpr int32_t kLargestSide = 300;
constexpr int32_t kUsualSide = 64;
// Columns and rows added to the ring form's planes, so that a 512 KiB cache holds no ring of the
// whole width from r = 16 on and the plane goes by strips.
constexpr int32_t kWidePlaneColumns = 4096;
constexpr int32_t kWidePlaneRows = 48;
// Columns and rows added to the large frames: 2049 × 1025 pixels of 4 bytes pass 8 MiB.
constexpr int32_t kLargeFrameColumns = 2048;
constexpr int32_t kLargeFrameRows = 1024;
constexpr int32_t kLargestUsualBlur = (51 << 16) - 1;  // just short of 51 pixels in 16.16: every radius
constexpr int32_t kLargestIntensity = 600 << 16;  // 600 % in 16.16
constexpr uint8_t kPaddingByte = 0x5A;

// One plane in memory of its own: `rows` rows of `width` samples of `Sample`, each row followed
// by `padding` samples, the first row at the lowest address or, bottom-up, at the highest.
template <typename Sample>
struct Plane {
  Plane(int32_t samples, int32_t count, int32_t padding, bool lastRowFirst)
      : width(samples),
        rows(count),
        pitch(samples + padding),
        storage(static_cast<size_t>(pitch) * static_cast<size_t>(count - 1) + static_cast<size_t>(samples),
                static_cast<Sample>(kPaddingByte)),
        bottomUp(lastRowFirst) {}

  Sample* row(int32_t y) {
    const int32_t index = bottomUp ? rows - 1 - y : y;
    return storage.data() + static_cast<ptrdiff_t>(index) * pitch;
  }
  lls::PlaneRef ref() {
    const auto stride = static_cast<int32_t>(static_cast<int32_t>(sizeof(Sample)) * pitch);
    return {row(0), bottomUp ? -stride : stride};
  }
  // Every sample between rows still holds the padding value.
  bool PaddingIntact() const {
    for (int32_t i = 0; i + 1 < rows; ++i) {
      const Sample* gap = storage.data() + static_cast<ptrdiff_t>(i) * pitch + width;
      for (int32_t k = 0; k < pitch - width; ++k) {
        if (gap[k] != static_cast<Sample>(kPaddingByte)) return false;
      }
    }
    return true;
  }

  int32_t width;
  int32_t rows;
  int32_t pitch;  // samples from one row's start to the next
  std::vector<Sample> storage;
  bool bottomUp;
};

// The working rows of a job through hooks or with an intermediate ring, as the driver sizes them.
struct WorkingRows {
  int32_t band;
  int32_t ring;         // intermediate rows
  int32_t maskSlots;    // source and destination working rows, sharing one buffer
};

WorkingRows WorkingRowsFor(int32_t blur, int32_t bandRows, int32_t width, int32_t height) {
  int32_t band = bandRows > 0 ? bandRows : lls::BandRowsFor(width);
  if (band > height) band = height;
  const int32_t destinationSlots = std::max(std::min(std::max(band, 2), height), 1);
  return {band, lls::IntermediateRingRows(lls::RadiusFromBlur(blur), band, height), std::max(band, destinationSlots)};
}

// The yardstick of the wide planes and the large frames: the whole-plane form at the best level,
// which every other input holds to the reference, here at a fraction of the reference's time.
std::vector<uint8_t> WholePlaneBlur(const std::vector<uint8_t>& packed, int32_t width, int32_t height, int32_t blur,
                                    int32_t intensity) {
  std::vector<uint8_t> plane = packed;  // blurred in place
  std::vector<uint16_t> intermediate(packed.size());
  std::vector<uint32_t> scratch(2 * static_cast<size_t>(width));
  const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
  lls::TentBlurPlane(blur, intensity, {plane.data(), width}, {intermediate.data(), 2 * width}, {plane.data(), width},
                     rect, rect, scratch.data());
  return plane;
}

// An ARGB frame whose alpha is the plane, its rows padded, top-down or bottom-up, through the hooks.
struct Frame {
  int32_t width;
  ptrdiff_t rowBytes;
  uint8_t* row0;

  static void Fill(void* context, int32_t row, uint8_t* samples) {
    const auto& frame = *static_cast<const Frame*>(context);
    for (int32_t x = 0; x < frame.width; ++x) samples[x] = frame.row0[row * frame.rowBytes + 4 * x];
  }
  static void Take(void* context, int32_t row, const uint8_t* samples) {
    const auto& frame = *static_cast<const Frame*>(context);
    for (int32_t x = 0; x < frame.width; ++x) frame.row0[row * frame.rowBytes + 4 * x] = samples[x];
  }
};

void RunFramed(const std::vector<uint8_t>& packed, int32_t width, int32_t height, int32_t blur, int32_t intensity,
               int32_t padding, bool bottomUp, lls::VectorLevel level, int32_t bandRows, bool large,
               const std::string& what) {
  const auto pitch = static_cast<ptrdiff_t>(4 * width + padding);
  std::vector<uint8_t> bytes(static_cast<size_t>(pitch) * static_cast<size_t>(height - 1) + 4 * static_cast<size_t>(width));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  Frame frame{width, bottomUp ? -pitch : pitch, bytes.data() + (bottomUp ? pitch * (height - 1) : 0)};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      frame.row0[y * frame.rowBytes + 4 * x] = packed[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
  }
  std::vector<uint8_t> want = bytes;
  const std::vector<uint8_t> expected = large ? WholePlaneBlur(packed, width, height, blur, intensity)
                                              : reference::ReferenceTentBlur(packed.data(), width, height, blur, intensity);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      want[static_cast<size_t>(frame.row0 - bytes.data() + y * frame.rowBytes + 4 * x)] =
          expected[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
  }
  const WorkingRows rows = WorkingRowsFor(blur, bandRows, width, height);
  std::vector<uint8_t> mask(static_cast<size_t>(rows.maskSlots) * static_cast<size_t>(width));
  std::vector<uint16_t> ring(static_cast<size_t>(rows.ring) * static_cast<size_t>(width));
  std::vector<uint32_t> scratch(2 * static_cast<size_t>(width));
  lls::BlurRowHooks hooks{&frame, Frame::Fill, Frame::Take};
  hooks.pixelRows = {frame.row0, static_cast<int32_t>(frame.rowBytes), lls::kUnwrappedRows};
  const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
  lls::RunTentBlur({blur, intensity, {mask.data(), width}, {ring.data(), 2 * width}, {mask.data(), width}, rect, rect,
                    scratch.data(), level, bandRows, &hooks});
  fuzz::Check(bytes == want, what + (large ? ", framed: the frame differs from the whole plane's alpha over its colour bytes"
                                           : ", framed: the frame differs from the reference's alpha over its colour bytes"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  // Most planes small and most blurs inside the slider's range, so that runs are many; the rest
  // anything up to the limits.
  const int32_t largest = in.Choice(8) == 0 ? kLargestSide : kUsualSide;
  const int32_t drawnWidth = in.InRange(1, largest);
  const int32_t drawnHeight = in.InRange(1, largest);
  const int32_t blur = in.Choice(4) == 0 ? in.Take<int32_t>() : in.InRange(0, kLargestUsualBlur);
  const int32_t intensity = in.InRange(0, kLargestIntensity);
  const uint32_t layout = in.Take<uint8_t>();
  const bool inPlace = (layout & 1) != 0;
  const bool bottomUp = (layout & 2) != 0;
  const auto sourcePadding = static_cast<int32_t>((layout >> 2) & 7);
  const auto intermediatePadding = static_cast<int32_t>(layout >> 5);  // in 16-bit samples
  // Any row of the engine's table; levels that do not run here are lowered by the engine itself.
  const lls::LevelTable levels = lls::VectorLevels();
  const lls::VectorLevel level = levels.rows[in.Choice(static_cast<uint32_t>(levels.count))].level;
  const int32_t bandRows = in.Choice(2) == 0 ? 0 : in.InRange(1, 40);
  enum Form : uint32_t { kWholePlanes, kIntermediateRing, kFrameThroughHooks, kThroughRing };
  // The wide planes are rare: each takes as long as dozens of the others.
  const auto form = in.Choice(64) == 63 ? kThroughRing : static_cast<Form>(in.Choice(3));
  // Now and then a frame of 8 MiB or more, whose pixel rows the glow mask's pass fetches ahead.
  const bool largeFrame = form == kFrameThroughHooks && in.Choice(64) == 63;
  const int32_t width = form == kThroughRing ? kWidePlaneColumns + drawnWidth
                        : largeFrame         ? kLargeFrameColumns + drawnWidth
                                             : drawnWidth;
  const int32_t height = form == kThroughRing ? kWidePlaneRows + drawnHeight
                         : largeFrame         ? kLargeFrameRows + drawnHeight
                                              : drawnHeight;

  // The content: the rest of the input, repeated; an input that ends here gives a solid plane.
  std::vector<uint8_t> packed(static_cast<size_t>(width) * static_cast<size_t>(height), 255);
  if (in.restSize() > 0) {
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = in.rest()[i % in.restSize()];
  }

  Plane<uint8_t> source(width, height, sourcePadding, bottomUp);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(source.row(y), packed.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                static_cast<size_t>(width));
  }
  const std::vector<uint8_t> sourceBefore = source.storage;
  const std::string what = std::to_string(width) + " x " + std::to_string(height) + ", blur " +
                           std::to_string(blur) + ", intensity " + std::to_string(intensity) +
                           (form == kThroughRing ? std::string(", through the ring form")
                                                 : ", level " + std::string(lls::PassesAt(level).name) + ", band " +
                                                       std::to_string(bandRows));
  if (form == kFrameThroughHooks) {
    RunFramed(packed, width, height, blur, intensity, sourcePadding, bottomUp, level, bandRows, largeFrame, what);
    return 0;
  }
  const int32_t intermediateRows = form == kIntermediateRing ? WorkingRowsFor(blur, bandRows, width, height).ring
                                   : form == kThroughRing     ? lls::TentBlurRingRows(blur, width, height)
                                                              : height;
  Plane<uint16_t> intermediate(width, intermediateRows, intermediatePadding, bottomUp);
  Plane<uint8_t> separate(width, height, 3, !bottomUp);
  Plane<uint8_t>& destination = inPlace ? source : separate;
  std::vector<uint32_t> scratch(2 * static_cast<size_t>(width));  // a slope and a sum per column

  const lls::PlaneRect rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
  if (form == kThroughRing) {
    // The best level and the driver's band, as every caller of this form gets them.
    lls::TentBlurPlaneThroughRing(blur, intensity, source.ref(), intermediate.ref(), destination.ref(), rect, rect,
                                  scratch.data());
  } else {
    lls::TentBlurJob job{blur,  intensity,      source.ref(), intermediate.ref(), destination.ref(), rect, rect,
                        scratch.data(), level, bandRows, nullptr};
    job.intermediateRing = form == kIntermediateRing;
    lls::RunTentBlur(job);
  }

  const std::vector<uint8_t> expected =
      form == kThroughRing ? WholePlaneBlur(packed, width, height, blur, intensity)
                           : reference::ReferenceTentBlur(packed.data(), width, height, blur, intensity);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* got = destination.row(y);
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t want = expected[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      if (got[x] == want) continue;
      fuzz::Fail(what + ": sample (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                 std::to_string(got[x]) + (form == kThroughRing ? ", the whole plane's " : ", the reference ") +
                 std::to_string(want));
    }
  }
  fuzz::Check(destination.PaddingIntact(), what + ": the destination's row padding changed");
  if (!inPlace) fuzz::Check(source.storage == sourceBefore, what + ": the source plane changed");
  fuzz::Check(intermediate.PaddingIntact(), what + ": the intermediate plane's row padding changed");
  return 0;
}
