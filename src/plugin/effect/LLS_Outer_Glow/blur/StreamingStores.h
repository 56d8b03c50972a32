// When the vector passes write their output around the caches (non-temporal stores): the driver's choice.
#pragma once

#include <cstdint>

namespace lls {

// A pass whose planes (the one it reads and the one it writes) come to at least this many bytes
// streams its stores: its output cannot stay cached until it is read again anyway, and a store
// through the caches first reads every line it writes. Smaller planes stay in the caches, where
// the next pass finds them. 8 MiB is a last-level cache of a desktop or server core's share.
inline constexpr int64_t kStreamingPlaneBytes = int64_t{8} << 20;

// Whether a pass over `samples` positions of 8-bit and 16-bit planes (3 bytes a position) streams.
// The driver asks once per pass and hands the answer to the pass in its planes.
inline constexpr bool StreamsStores(int64_t samples) { return 3 * samples >= kStreamingPlaneBytes; }

}  // namespace lls
