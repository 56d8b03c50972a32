// Before anything is timed: does every competitor compute the tent it stands for, and
// does the engine agree with the reference? A baseline that filters something else, or
// an engine that is fast because it is wrong, would make the table meaningless.
//
// OpenCV runs on float planes first, against the exact tent sums from their definition
// (an off-by-one anchor or kernel shows as an error of whole levels at every hard edge),
// then on the 8-bit plane against the reference, where its two roundings per box pair
// allow a difference of a level or two.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>

#include "BenchNames.h"
#include "BenchPlanes.h"
#include "BenchSuites.h"
#include "OpenCvTent.h"
#include "reference/ReferenceTentBlur.h"
#include "blur/TentBlurPlane.h"

namespace bench {
namespace {

// Radii around both anchor parities and the wide case (2r at least the plane's side).
constexpr int32_t kCheckRadii[] = {2, 3, 4, 5, 25, 50};
// Float sums of up to 2500 terms of at most 255 keep well inside this.
constexpr double kFloatTolerance = 0.01;
// One rounding per cv::blur call plus the reference's own truncations.
constexpr int kEightBitTolerance = 2;

// The tent of the plane straight from its definition, in double: weights (r − |i|)(r − |j|)
// over r⁴, zeros outside the plane.
cv::Mat ExactTent(const cv::Mat& plane, int radius) {
  cv::Mat rows(plane.rows, plane.cols, CV_64F, cv::Scalar(0));
  cv::Mat both(plane.rows, plane.cols, CV_64F, cv::Scalar(0));
  for (int y = 0; y < plane.rows; ++y) {
    for (int x = 0; x < plane.cols; ++x) {
      double sum = 0;
      for (int k = 1 - radius; k < radius; ++k) {
        if (x + k >= 0 && x + k < plane.cols) sum += (radius - std::abs(k)) * plane.at<uint8_t>(y, x + k);
      }
      rows.at<double>(y, x) = sum;
    }
  }
  const double weight = static_cast<double>(radius) * radius * radius * radius;
  for (int y = 0; y < plane.rows; ++y) {
    for (int x = 0; x < plane.cols; ++x) {
      double sum = 0;
      for (int k = 1 - radius; k < radius; ++k) {
        if (y + k >= 0 && y + k < plane.rows) sum += (radius - std::abs(k)) * rows.at<double>(y + k, x);
      }
      both.at<double>(y, x) = sum / weight;
    }
  }
  return both;
}

double MaxError(const cv::Mat& result, const cv::Mat& exact, cv::Rect area) {
  cv::Mat asDouble;
  result(area).convertTo(asDouble, CV_64F);
  return cv::norm(asDouble, exact(area), cv::NORM_INF);
}

int MaxDifference(const cv::Mat& result, const std::vector<uint8_t>& expected) {
  const cv::Mat wrapped(result.rows, result.cols, CV_8UC1, const_cast<uint8_t*>(expected.data()));
  return static_cast<int>(cv::norm(result, wrapped, cv::NORM_INF));
}

bool Report(const char* what, int radius, bool passed, const char* detail) {
  std::fprintf(stderr, "check %-26s r=%-2d %s  %s\n", what, radius, passed ? "ok    " : "FAILED", detail);
  return passed;
}

bool CheckOpenCv(const cv::Mat& plane, int radius) {
  bool passed = true;
  char detail[160];
  const cv::Mat exact = ExactTent(plane, radius);
  const cv::Rect whole(0, 0, plane.cols, plane.rows);
  // Away from the edges by r the unpadded pair sees the same first box as the padded one.
  const cv::Rect inner(radius, radius, plane.cols - 2 * radius, plane.rows - 2 * radius);
  const std::vector<uint8_t> expected = reference::ReferenceTentBlur(
      plane.data, plane.cols, plane.rows, radius * kFixedOne, 0);

  cv::Mat floats;
  plane.convertTo(floats, CV_32F);
  cv::Mat padded, scratch, result;
  {
    const double floatError = MaxError(PaddedBoxBoxTent(floats, padded, scratch, result, radius), exact, whole);
    const int difference = MaxDifference(PaddedBoxBoxTent(plane, padded, scratch, result, radius).clone(), expected);
    std::snprintf(detail, sizeof detail, "float max error %.2g, 8-bit max difference from reference %d", floatError,
                  difference);
    passed &= Report("box∘box padded", radius, floatError < kFloatTolerance && difference <= kEightBitTolerance, detail);
  }
  if (inner.width > 0 && inner.height > 0) {
    BoxBoxTent(floats, scratch, result, radius);
    const double floatError = MaxError(result, exact, inner);
    std::snprintf(detail, sizeof detail, "float max error %.2g at least r from the edges", floatError);
    passed &= Report("box∘box unpadded", radius, floatError < kFloatTolerance, detail);
  }
  {
    const cv::Mat kernel = TentKernel(radius);
    SepFilterTent(floats, kernel, result);
    const double floatError = MaxError(result, exact, whole);
    SepFilterTent(plane, kernel, result);
    const int difference = MaxDifference(result, expected);
    std::snprintf(detail, sizeof detail, "float max error %.2g, 8-bit max difference from reference %d", floatError,
                  difference);
    passed &= Report("sepFilter2D", radius, floatError < kFloatTolerance && difference <= kEightBitTolerance, detail);
  }
  return passed;
}

// The engine must equal the reference byte for byte; the tests prove it broadly, this only
// makes sure that the binary being timed is a working engine.
// Both forms, the whole 8.8 plane and the ring of TentBlurRingRows rows, in place.
bool CheckEngine(const BytePlane& plane, int radius) {
  bool passed = true;
  for (const bool throughRing : {false, true}) {
    for (const int32_t intensity : {0, 100 * kFixedOne}) {
      std::vector<uint8_t> source = plane.samples;
      const int32_t intermediateRows =
          throughRing ? lls::TentBlurRingRows(radius * kFixedOne, plane.width, plane.height) : plane.height;
      std::vector<uint16_t> intermediate(static_cast<size_t>(intermediateRows) * static_cast<size_t>(plane.width));
      std::vector<uint32_t> scratch(2 * static_cast<size_t>(std::max(plane.width, plane.height)));
      const lls::PlaneRect rect{0, 0, static_cast<int16_t>(plane.height), static_cast<int16_t>(plane.width)};
      const lls::PlaneRef sourcePlane{source.data(), plane.width};
      const lls::PlaneRef intermediatePlane{intermediate.data(), 2 * plane.width};
      if (throughRing) {
        lls::TentBlurPlaneThroughRing(radius * kFixedOne, intensity, sourcePlane, intermediatePlane, sourcePlane,
                                      rect, rect, scratch.data());
      } else {
        lls::TentBlurPlane(radius * kFixedOne, intensity, sourcePlane, intermediatePlane, sourcePlane, rect, rect,
                           scratch.data());
      }
      const std::vector<uint8_t> expected = reference::ReferenceTentBlur(
          plane.samples.data(), plane.width, plane.height, radius * kFixedOne, intensity);
      passed &= source == expected;
    }
  }
  char detail[80];
  std::snprintf(detail, sizeof detail, "%dx%d, intensity 0 and 100%%, whole and through its ring", plane.width,
                plane.height);
  return Report("TentBlurPlane = reference", radius, passed, detail);
}

}  // namespace

bool CheckBaselines() {
  bool passed = true;
  // Odd sides, so that no anchor or centre lines up by luck; wide enough for radius 25.
  const BytePlane mask = MakeGlowMaskPlane(131, 77);
  const cv::Mat plane(mask.height, mask.width, CV_8UC1, const_cast<uint8_t*>(mask.samples.data()));
  const BytePlane tall = MakeGlowMaskPlane(23, 119);
  for (const int32_t radius : kCheckRadii) {
    passed &= CheckOpenCv(plane, radius);
    passed &= CheckEngine(mask, radius);
    passed &= CheckEngine(tall, radius);
  }
  return passed;
}

}  // namespace bench
