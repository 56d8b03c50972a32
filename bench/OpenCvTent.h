// The tent filter as a user of OpenCV would build it, the competitor in the table:
// two box filters per axis (with and without padding) and one separable filter.
#pragma once

#include <opencv2/core.hpp>

namespace bench {

// Two cv::blur boxes of width r, BORDER_CONSTANT (zeros). Their composition has the
// weights 1, 2, …, r, …, 2, 1 over 2r − 1 samples and divides by r·r, as the tent does,
// but the second box sees zeros where the first one spilled past the plane's edges,
// so within r − 1 of an edge it is not a true tent. `scratch` holds the first box.
void BoxBoxTent(const cv::Mat& source, cv::Mat& scratch, cv::Mat& destination, int radius);

// The true tent everywhere: pads the plane by r zeros on every side first, so that
// nothing the first box spills is lost, and returns the unpadded rectangle of
// `paddedResult` (a view, no copy).
cv::Mat PaddedBoxBoxTent(const cv::Mat& source, cv::Mat& padded, cv::Mat& scratch, cv::Mat& paddedResult,
                         int radius);

// The tent's 2r − 1 weights over their sum r·r: one axis of the separable kernel.
cv::Mat TentKernel(int radius);

// cv::sepFilter2D with TentKernel along both axes, BORDER_CONSTANT: a true tent at the edges.
void SepFilterTent(const cv::Mat& source, const cv::Mat& kernel, cv::Mat& destination);

}  // namespace bench
