// OpenCV's two ways to a tent. The box anchors are the only subtle part:
// cv::blur with anchor a sums samples x − a … x − a + r − 1, so two boxes with anchors
// a1 and a2 sum x + k − a1 − a2 for k = 0 … 2r − 2 with weights 1 … r … 1, the peak at
// k = r − 1. The tent is centred on x exactly when a1 + a2 = r − 1: both r / 2 for odd r,
// r / 2 and r / 2 − 1 for even r (OpenCV's default anchor, -1, would shift even radii by one).
#include "OpenCvTent.h"

#include <cstdlib>

#include <opencv2/imgproc.hpp>

namespace bench {

void BoxBoxTent(const cv::Mat& source, cv::Mat& scratch, cv::Mat& destination, int radius) {
  const cv::Size box(radius, radius);
  const int first = radius / 2;
  const int second = radius - 1 - first;
  cv::blur(source, scratch, box, cv::Point(first, first), cv::BORDER_CONSTANT);
  cv::blur(scratch, destination, box, cv::Point(second, second), cv::BORDER_CONSTANT);
}

cv::Mat PaddedBoxBoxTent(const cv::Mat& source, cv::Mat& padded, cv::Mat& scratch, cv::Mat& paddedResult,
                         int radius) {
  cv::copyMakeBorder(source, padded, radius, radius, radius, radius, cv::BORDER_CONSTANT, cv::Scalar(0));
  BoxBoxTent(padded, scratch, paddedResult, radius);
  return paddedResult(cv::Rect(radius, radius, source.cols, source.rows));
}

cv::Mat TentKernel(int radius) {
  cv::Mat kernel(1, 2 * radius - 1, CV_32F);
  for (int k = 1 - radius; k < radius; ++k) {
    kernel.at<float>(0, k + radius - 1) = static_cast<float>(radius - std::abs(k)) / static_cast<float>(radius * radius);
  }
  return kernel;
}

void SepFilterTent(const cv::Mat& source, const cv::Mat& kernel, cv::Mat& destination) {
  cv::sepFilter2D(source, destination, -1, kernel, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_CONSTANT);
}

}  // namespace bench
