// The size of the cache that the blur's band of rows should stay in, as the processor reports it.
#pragma once

#include <cstdint>

namespace lls {

// Taken where the system does not say: a second-level cache of a desktop or server core.
inline constexpr int64_t kFallbackCacheBytes = int64_t{512} << 10;

// The per-core second-level cache in bytes, or kFallbackCacheBytes where the system reports none.
int64_t ProcessorCacheBytes();

}  // namespace lls
