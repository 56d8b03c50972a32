// Run-time choice of the vector level: what the build compiled (OG_BLUR_SSE2, OG_BLUR_AVX2, set by
// the build only where the target is x86-64), capped by what the processor and the system support.
#include "blur/VectorLevel.h"

namespace lls {
namespace {

bool ProcessorRunsAvx2() {
#if defined(OG_BLUR_AVX2)
  // Reads the processor's feature bits, including whether the system saves the 256-bit registers.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

}  // namespace

VectorLevel BestVectorLevel() {
  if (ProcessorRunsAvx2()) {
    return VectorLevel::kAvx2;
  }
#if defined(OG_BLUR_SSE2)
  return VectorLevel::kSse2;
#else
  return VectorLevel::kScalar;
#endif
}

VectorLevel AvailableVectorLevel(VectorLevel wanted) {
  const VectorLevel best = BestVectorLevel();
  return static_cast<int32_t>(wanted) < static_cast<int32_t>(best) ? wanted : best;
}

}  // namespace lls
