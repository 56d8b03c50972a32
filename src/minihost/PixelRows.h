// The pixel work behind the host's fill, copy and iterate, once their arguments are checked:
// whole runs of memory where the rows are contiguous, and bands of rows on the process's
// WorkerPool where the area is large enough to share. Fill, copy and iterate return the host's
// code: 0, or OutOfMemory when the host has no memory to share the work out (nothing written).
#pragma once

#include <cstdint>
#include <functional>

#include "HostState.h"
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
  IterateForm form;
  HostState* state;  // where the copying form records a function that wrote past its pixel
};

// Calls the function once per pixel of the area on bands of rows run at once, each band in
// raster order. The output pixel holds the destination's current bytes and what the function
// leaves there is kept: in place, the destination's own bytes; in the copying form, a copy
// written back after the call. The input pixel is always a copy taken before the call (the
// source's bytes, or the destination's without a source), so the function's writes to its
// output never show through it.
// After each row, in row order and from the calling thread, reports
// progressBase + (progressEnd - progressBase) * rowsDone / rows. A function that returns
// non-zero keeps what it wrote to its pixel; its band stops there, no later band starts, and
// the code of the first failing band in row order comes back; no row from the failing pixel's
// on is reported, and bands that were already running finish. OutOfMemory as above.
int32_t IterateArea(const IterateRequest& request);

}  // namespace minihost::detail
