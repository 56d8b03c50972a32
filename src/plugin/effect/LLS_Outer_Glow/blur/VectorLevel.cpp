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

// Whether this build has the level's code and this processor runs it.
bool LevelRuns(VectorLevel level) {
  switch (level) {
    case VectorLevel::kAvx2:
      return ProcessorRunsAvx2();
    case VectorLevel::kSse2:
#if defined(OG_BLUR_SSE2)
      return true;
#else
      return false;
#endif
    case VectorLevel::kScalar:
      return true;
  }
  return false;
}

// The level a level falls back to; the plain C++ level is its own.
VectorLevel FallbackOf(VectorLevel level) {
  switch (level) {
    case VectorLevel::kAvx2:
      return VectorLevel::kSse2;
    case VectorLevel::kSse2:
    case VectorLevel::kScalar:
      return VectorLevel::kScalar;
  }
  return VectorLevel::kScalar;
}

}  // namespace

VectorLevel BestVectorLevel() { return AvailableVectorLevel(VectorLevel::kAvx2); }

VectorLevel AvailableVectorLevel(VectorLevel wanted) {
  VectorLevel level = wanted;
  while (!LevelRuns(level)) {
    level = FallbackOf(level);
  }
  return level;
}

}  // namespace lls
