// The accumulating pass with AVX2: sixteen rows a step, in 256-bit vectors (AccumulateLanesAvx2.h).
// Built with -mavx2 for this file alone; the driver calls it only where the processor runs AVX2.
#if !defined(__AVX2__)
#error "AccumulatePassAvx2.cpp must be built with AVX2 enabled"
#endif

#include "blur/AccumulateLanesAvx2.h"
#include "blur/AccumulatePass.h"

namespace lls {

void AccumulatePassAvx2(const SegmentPlan& plan, const AccumulatePlanes& planes, int32_t divisor) {
  AccumulateInRowGroups<Avx2Lanes>(plan, planes, divisor);
}

}  // namespace lls
