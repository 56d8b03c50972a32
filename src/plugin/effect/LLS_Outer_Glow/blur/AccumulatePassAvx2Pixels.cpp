// The accumulating pass with AVX2 reading rows of alpha-first pixels (AccumulatePass.h), in a file
// of its own so that its walk's inlining does not weigh on the other's. Built with -mavx2 for this
// file alone; the driver calls it only where the processor runs AVX2.
#if !defined(__AVX2__)
#error "AccumulatePassAvx2Pixels.cpp must be built with AVX2 enabled"
#endif

#include "blur/AccumulateLanesAvx2.h"
#include "blur/AccumulatePass.h"

namespace lls {

void AccumulatePassAvx2FromPixels(const SegmentPlan& plan, const AccumulatePlanes& planes, int32_t divisor) {
  if (planes.prefetchSource) {
    AccumulatePassAvx2FromPixelsAhead(plan, planes, divisor);
    return;
  }
  AccumulateInRowGroups<Avx2Lanes, true>(plan, planes, divisor);
}

}  // namespace lls
