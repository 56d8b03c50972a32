// The accumulating pass with AVX2 reading rows of alpha-first pixels that it fetches ahead of its
// loads (AccumulatePass.h). A file of its own, as the pass without prefetches has, so that neither
// walk's inlining weighs on the other's. Built with -mavx2 for this file alone.
#if !defined(__AVX2__)
#error "AccumulatePassAvx2PixelsAhead.cpp must be built with AVX2 enabled"
#endif

#include "blur/AccumulateLanesAvx2.h"
#include "blur/AccumulatePass.h"

namespace lls {

void AccumulatePassAvx2FromPixelsAhead(const SegmentPlan& plan, const AccumulatePlanes& planes, int32_t divisor) {
  AccumulateInRowGroups<Avx2Lanes, true, true>(plan, planes, divisor);
}

}  // namespace lls
