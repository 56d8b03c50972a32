// The pixel work behind the host's fill, copy and iterate, once their arguments are checked:
// whole runs of memory where the rows are contiguous, and bands of rows on the process's
// WorkerPool where the area is large enough to share. Fill, copy and iterate return the host's
// code: 0, or OutOfMemory when the host has no memory to share the work out (nothing written).
#pragma once

#include <cstdint>
#include <functional>

#include "MiniHost.h"
#include "host/HostRecords.h"

namespace minihost::detail {

// Calls body(first, end) over [0, total) in pieces of `perPiece` (the last may be shorter), on
// the pool; after each piece the calling thread ran itself it calls `afterOwnPiece`.
void ForEachPiece(int64_t total, int64_t perPiece, const std::function<void(int64_t, int64_t)>& body,
                  const std::function<void()>& afterOwnPiece = {});

// How many units of `unitBytes` make a piece of at least `pieceBytes` (at least one).
int64_t UnitsPerPiece(int64_t unitBytes, int64_t pieceBytes);

// memset in pieces on the pool: a large buffer's first touch is shared out, its page faults too.
void SetBytes(uint8_t* to, size_t count, uint8_t value);

// Sets every pixel of `area` (inside `buffer`) to `value`; a row's padding is never written.
int32_t FillArea(const velmora::PixelBuffer& buffer, const velmora::HostRect& area, velmora::Pixel value);

// Copies the pixels of `sourceArea` into `destinationArea` of the same size. Overlapping rows
// (one buffer copied onto itself) are copied as memmove copies them, row by row in order.
int32_t CopyArea(const velmora::PixelBuffer& source, const velmora::HostRect& sourceArea,
                 const velmora::PixelBuffer& destination, const velmora::HostRect& destinationArea);

// What iterate hands to the module's pixel function and the progress to report.
struct IterateRequest {
  const velmora::PixelBuffer* source;  // null: the input pixel is the destination's
  const velmora::PixelBuffer* destination;
  velmora::HostRect area;  // non-empty, inside both buffers
  void* context;
  velmora::PixelFn function;
  int32_t progressBase;
  int32_t progressEnd;
  const ProgressFn* progress;  // may be null or empty
};

// Calls the function once per pixel of the area on bands of rows run at once, each band in
// raster order. After each row, in row order and from the calling thread, reports
// progressBase + (progressEnd - progressBase) * rowsDone / rows. Returns the code of the first
// pixel, in raster order, whose call returned non-zero, and reports no row from that one on;
// bands below it that were already running may have been written. OutOfMemory as above.
int32_t IterateArea(const IterateRequest& request);

}  // namespace minihost::detail
