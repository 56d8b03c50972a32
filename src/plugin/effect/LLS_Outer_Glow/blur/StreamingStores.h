// When the vector passes write their output around the caches (non-temporal stores), and when they
// fetch their source rows ahead: the driver's choices.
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

// Whether the accumulating pass fetches a frame of `bytes` ahead of its loads: a frame that the
// last-level cache cannot keep from one pass to the next comes from memory, where the sixteen rows a
// tile reads side by side were measured to wait on it. Fetched ahead, a 3840 × 2160 or 7680 × 4320
// frame of 4-byte pixels took 12–22 % less time; smaller frames stay cached and are not fetched.
// Planes of 8-bit samples, a tile's 32 bytes a row, showed no gain and are never fetched ahead.
inline constexpr bool PrefetchesSource(int64_t bytes) { return bytes >= kStreamingPlaneBytes; }

// How far ahead of a tile's loads each of its rows is fetched: four cache lines, which measured best
// of 256 to 768 bytes on 3840-pixel rows.
inline constexpr uintptr_t kCacheLineBytes = 64;
inline constexpr uintptr_t kPrefetchAheadBytes = 4 * kCacheLineBytes;

}  // namespace lls
