// The SSE2 level: every pass on 128-bit vectors (VectorPasses.h over LanesSse2.h).
#if !defined(__SSE2__)
#error "LevelSse2.cpp is built for x86-64 only"
#endif

#include "blur/LanesSse2.h"
#include "blur/VectorPasses.h"

namespace lls {

LevelKernels Sse2Kernels() { return VectorPasses<Sse2Lanes>::Kernels(); }

}  // namespace lls
