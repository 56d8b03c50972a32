// The processor's cache size from the C library, which reads it from the processor (CPUID on
// x86-64); elsewhere, and where it reports nothing, the fallback.
#include "blur/CacheSizes.h"

#if defined(__GLIBC__)
#include <unistd.h>
#endif

namespace lls {

int64_t ProcessorCacheBytes() {
#if defined(__GLIBC__) && defined(_SC_LEVEL2_CACHE_SIZE)
  const long reported = sysconf(_SC_LEVEL2_CACHE_SIZE);
  if (reported > 0) {
    return reported;
  }
#endif
  return kFallbackCacheBytes;
}

}  // namespace lls
