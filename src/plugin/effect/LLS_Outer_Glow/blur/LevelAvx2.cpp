// The AVX2 level: every pass on 256-bit vectors (VectorPasses.h over LanesAvx2.h). Built with -mavx2
// for this file alone; the table hands its passes out only where the processor runs AVX2.
#if !defined(__AVX2__)
#error "LevelAvx2.cpp must be built with AVX2 enabled"
#endif

#include "blur/LanesAvx2.h"
#include "blur/VectorPasses.h"

namespace lls {

LevelKernels Avx2Kernels() { return VectorPasses<Avx2Lanes>::Kernels(); }

}  // namespace lls
