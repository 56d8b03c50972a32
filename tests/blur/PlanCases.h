// Plans and spans for the plan and pass tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>

#include "blur/SegmentPlan.h"

namespace blurtest {

// The plan of a span of `length` samples onto itself, as the driver builds it.
inline lls::SegmentPlan EqualSpanPlan(int32_t length, int32_t radius, int32_t scale) {
  lls::SegmentPlan plan{};
  lls::BuildSegmentPlan(0, length, 0, length, radius, scale, plan);
  return plan;
}

// Calls visit(length, destStart, destEnd) for source spans 0 ... length of lengths around r and 2r,
// with destination spans whose ends lie 1 − r ... r + 1 from the source's (the builder's bounds) and
// that are not empty: every such pair of ends for r ≤ 6, `trials` random pairs for larger radii.
template <class Visit>
void ForSpansWithinBounds(int32_t r, int trials, std::mt19937& rng, Visit visit) {
  const int32_t offsets = 2 * r + 1;
  std::uniform_int_distribution<int32_t> offset(1 - r, r + 1);
  const bool every = r <= 6;
  for (const int32_t length : {1, 2, r - 1, r, r + 1, 2 * r - 1, 2 * r, 2 * r + 1, 3 * r + 3}) {
    if (length < 1) {
      continue;
    }
    const int count = every ? offsets * offsets : trials;
    for (int t = 0; t < count; ++t) {
      const int32_t startOffset = every ? 1 - r + t / offsets : offset(rng);
      const int32_t endOffset = every ? 1 - r + t % offsets : offset(rng);
      if (length + endOffset > startOffset) {
        visit(length, startOffset, length + endOffset);
      }
    }
  }
}

}  // namespace blurtest
