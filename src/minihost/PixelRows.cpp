// Fill and copy as memset and memcpy over the longest runs the buffers allow, iterate as bands
// of rows on the shared WorkerPool, its progress reported in row order by the calling thread.
#include "PixelRows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "Services.h"
#include "WorkerPool.h"

namespace minihost::detail {
namespace {

// The pixel size, signed: an area's offsets are computed in signed 64 bits.
constexpr int64_t kPixelBytes = static_cast<int64_t>(kBytesPerPixel);
// A band of fill or copy moves at least this many bytes (1 MiB): long enough that handing it
// to another thread costs nothing beside it, short enough that a 4K frame makes 30 bands.
constexpr int64_t kMoveBandBytes = int64_t{1} << 20;

// The bytes of an area's rows: `count` runs of `bytes` each, `stride` apart (negative for a
// bottom-up buffer; `first` is the top row). Rows that follow each other in memory without
// padding are one run, starting at its lowest address.
struct Runs {
  uint8_t* first;
  int64_t stride;
  int64_t bytes;
  int64_t count;
};

Runs AreaRuns(const velmora::PixelBuffer& buffer, const velmora::HostRect& area) {
  Runs runs{buffer.data + int64_t{area.top} * buffer.rowBytes + kPixelBytes * area.left, buffer.rowBytes,
            kPixelBytes * (int64_t{area.right} - area.left), int64_t{area.bottom} - area.top};
  if (runs.count > 1 && runs.bytes == (runs.stride < 0 ? -runs.stride : runs.stride)) {
    if (runs.stride < 0) runs.first += (runs.count - 1) * runs.stride;  // the lowest address
    runs.bytes *= runs.count;
    runs.stride = runs.bytes;
    runs.count = 1;
  }
  return runs;
}

// `bytes` (a whole number of pixels) at `to` set to `value` repeated.
void FillRun(uint8_t* to, int64_t bytes, velmora::Pixel value) {
  uint8_t pattern[kPixelBytes];
  std::memcpy(pattern, &value, sizeof pattern);
  if (pattern[0] == pattern[1] && pattern[0] == pattern[2] && pattern[0] == pattern[3]) {
    std::memset(to, pattern[0], static_cast<size_t>(bytes));
    return;
  }
  // One pixel, then the filled part copied onto the rest, doubling each time.
  std::memcpy(to, pattern, sizeof pattern);
  for (int64_t filled = kPixelBytes; filled < bytes; filled *= 2) {
    std::memcpy(to + filled, to, static_cast<size_t>(std::min(filled, bytes - filled)));
  }
}

// Sharing the work out takes a little memory (the pool's bookkeeping, a thread): without it the
// host answers OutOfMemory, having written nothing.
template <typename Work>
int32_t OutOfMemoryIfThrown(const Work& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    return velmora::OutOfMemory;
  } catch (const std::system_error&) {
    return velmora::OutOfMemory;
  }
  return velmora::Success;
}

void FillRuns(const velmora::PixelBuffer& buffer, const velmora::HostRect& area, velmora::Pixel value) {
  const Runs runs = AreaRuns(buffer, area);
  if (runs.count == 1) {
    // One run, cut into pieces of whole pixels.
    const int64_t pixels = runs.bytes / kPixelBytes;
    ForEachPiece(pixels, kMoveBandBytes / kPixelBytes, [&](int64_t first, int64_t end) {
      FillRun(runs.first + kPixelBytes * first, kPixelBytes * (end - first), value);
    });
    return;
  }
  ForEachPiece(runs.count, UnitsPerPiece(runs.bytes, kMoveBandBytes), [&](int64_t first, int64_t end) {
    for (int64_t row = first; row < end; ++row) FillRun(runs.first + row * runs.stride, runs.bytes, value);
  });
}

void CopyRuns(const velmora::PixelBuffer& source, const velmora::HostRect& sourceArea,
              const velmora::PixelBuffer& destination, const velmora::HostRect& destinationArea) {
  const Runs from = AreaRuns(source, sourceArea);
  const Runs to = AreaRuns(destination, destinationArea);
  const int64_t rows = int64_t{destinationArea.bottom} - destinationArea.top;
  const int64_t rowBytes = kPixelBytes * (int64_t{destinationArea.right} - destinationArea.left);
  const auto copyRows = [&](int64_t first, int64_t end) {
    for (int64_t row = first; row < end; ++row) {
      std::memmove(destination.data + (destinationArea.top + row) * int64_t{destination.rowBytes} +
                       kPixelBytes * destinationArea.left,
                   source.data + (sourceArea.top + row) * int64_t{source.rowBytes} + kPixelBytes * sourceArea.left,
                   static_cast<size_t>(rowBytes));
    }
  };
  // Where the two spans of memory meet, the rows are copied one after another, as they always were.
  const auto lowest = [](const Runs& runs) {
    return reinterpret_cast<uintptr_t>(runs.stride < 0 ? runs.first + (runs.count - 1) * runs.stride : runs.first);
  };
  const auto span = [](const Runs& runs) {
    return static_cast<uintptr_t>((runs.count - 1) * (runs.stride < 0 ? -runs.stride : runs.stride) + runs.bytes);
  };
  const uintptr_t fromLow = lowest(from);
  const uintptr_t toLow = lowest(to);
  const uintptr_t fromHigh = fromLow + span(from);
  const uintptr_t toHigh = toLow + span(to);
  if (fromLow < toHigh && toLow < fromHigh) {
    copyRows(0, rows);
    return;
  }
  if (from.count == 1 && to.count == 1 && from.stride > 0 && to.stride > 0) {
    // Both areas are one run in the same row order: one memcpy, in pieces.
    ForEachPiece(from.bytes, kMoveBandBytes, [&](int64_t first, int64_t end) {
      std::memcpy(to.first + first, from.first + first, static_cast<size_t>(end - first));
    });
    return;
  }
  ForEachPiece(rows, UnitsPerPiece(rowBytes, kMoveBandBytes), copyRows);
}

// How an iterated area is cut into bands of whole rows, each about kBandPixels pixels.
struct BandPlan {
  int64_t rows;
  int64_t rowsPerBand;
  int64_t bands;
};

// The bands of `area`: as many rows per band as make kBandPixels, the last band perhaps shorter.
BandPlan PlanBands(const velmora::HostRect& area) {
  const int64_t rows = int64_t{area.bottom} - area.top;
  const int64_t width = int64_t{area.right} - area.left;
  const int64_t rowsPerBand = UnitsPerPiece(width, kBandPixels);
  return {rows, rowsPerBand, (rows + rowsPerBand - 1) / rowsPerBand};
}

// What each band has done: rows finished (published with release, so the reporting thread
// sees them complete), and the code of its failing pixel.
struct BandState {
  std::atomic<int64_t> rowsDone{0};
  std::atomic<bool> ended{false};
  int32_t code = 0;
};

// Calls `callPixel(x, y, from, target)` over rows [firstRow, endRow) of the area, `from` the
// input pixel's bytes and `target` the output pixel's, publishing each row in `own` once it is
// written; returns the first non-zero code, the rest of the band untouched.
template <typename CallPixel>
int32_t CallOnRows(const IterateRequest& request, int64_t firstRow, int64_t endRow, BandState& own,
                   const CallPixel& callPixel) {
  const velmora::HostRect& area = request.area;
  const velmora::PixelBuffer& destination = *request.destination;
  // Locals, not the request's fields: the function may write any memory it can reach, so each
  // field would be read again after every call; these stay in registers across the calls (as
  // the function and its context do in each `callPixel`).
  const int32_t left = area.left;
  const int32_t right = area.right;
  for (int64_t row = firstRow; row < endRow; ++row) {
    const int32_t y = static_cast<int32_t>(area.top + row);
    uint8_t* target = destination.data + int64_t{y} * destination.rowBytes + kPixelBytes * left;
    const uint8_t* from = request.source != nullptr
                              ? request.source->data + int64_t{y} * request.source->rowBytes + kPixelBytes * left
                              : target;
    for (int32_t x = left; x < right; ++x, target += kPixelBytes, from += kPixelBytes) {
      if (const int32_t code = callPixel(x, y, from, target)) return code;
    }
    own.rowsDone.store(row - firstRow + 1, std::memory_order_release);
  }
  return velmora::Success;
}

// The output pixel is the destination's own bytes, so a failing function keeps what it wrote
// there; the input pixel is a copy, which the function's writes to its output never reach
// (without a source the two are the same bytes).
int32_t CallInPlace(const IterateRequest& request, int64_t firstRow, int64_t endRow, BandState& own) {
  const velmora::PixelFn function = request.function;
  void* const context = request.context;
  return CallOnRows(request, firstRow, endRow, own,
                    [function, context](int32_t x, int32_t y, const uint8_t* from, uint8_t* target) {
    velmora::Pixel in;
    std::memcpy(&in, from, sizeof in);
    return function(context, x, y, &in, reinterpret_cast<velmora::Pixel*>(target));
  });
}

// A pixel handed to the function as a copy: its 4 bytes at the start of an array whose other
// bytes the function must leave as they are (one array, so that a write past the pixel is a
// write the compiler must assume happened).
class GuardedPixel {
 public:
  explicit GuardedPixel(const uint8_t* from) {
    std::memcpy(bytes_, from, kPixelBytes);
    std::memset(bytes_ + kPixelBytes, kGuardByte, sizeof bytes_ - kPixelBytes);
  }
  velmora::Pixel* pixel() { return reinterpret_cast<velmora::Pixel*>(bytes_); }
  const uint8_t* bytes() const { return bytes_; }
  bool GuardIntact() const {
    uint8_t guard[sizeof bytes_ - kPixelBytes];
    std::memset(guard, kGuardByte, sizeof guard);
    return std::memcmp(bytes_ + kPixelBytes, guard, sizeof guard) == 0;
  }

 private:
  static constexpr uint8_t kGuardByte = 0xA5;
  alignas(16) uint8_t bytes_[16];
};

// Both pixels are copies, each followed by guard bytes; the output is written back after the
// call, failing or not. A function that wrote past either copy ends the band with kRefusedCode,
// recorded as a violation naming the pixel (its output still written back).
int32_t CallOnCopies(const IterateRequest& request, int64_t firstRow, int64_t endRow, BandState& own) {
  const velmora::PixelFn function = request.function;
  void* const context = request.context;
  HostState* const state = request.state;
  return CallOnRows(request, firstRow, endRow, own,
                    [function, context, state](int32_t x, int32_t y, const uint8_t* from, uint8_t* target) {
    GuardedPixel in(from);
    GuardedPixel out(target);
    int32_t code = function(context, x, y, in.pixel(), out.pixel());
    // Byte by byte: the function wrote single bytes, and one 4-byte load of them would wait
    // for those stores to retire instead of taking each from its store.
    for (int64_t i = 0; i < kPixelBytes; ++i) target[i] = out.bytes()[i];
    if (!in.GuardIntact() || !out.GuardIntact()) {
      state->RecordViolation("iterate: the pixel function wrote past its " +
                             std::string(out.GuardIntact() ? "input" : "output") + " pixel at (" + std::to_string(x) +
                             ", " + std::to_string(y) + ")");
      code = kRefusedCode;
    }
    return code;
  });
}

// Lowers `firstFailed` to `band` unless a band before it failed already.
void LowerFirstFailed(std::atomic<int64_t>& firstFailed, int64_t band) {
  int64_t seen = firstFailed.load(std::memory_order_relaxed);
  while (band < seen && !firstFailed.compare_exchange_weak(seen, band, std::memory_order_relaxed)) {
  }
}

// Progress, from the calling thread only: every row of the bands finished in order so far, up
// to the first failing pixel's row.
class RowProgress {
 public:
  RowProgress(const IterateRequest& request, const BandPlan& plan, const BandState* state)
      : request_(request), plan_(plan), state_(state) {}

  // Reports the rows finished since the last call, stopping at a band still running.
  void ReportFinishedRows() {
    while (!stopped_ && reportBand_ < plan_.bands) {
      const BandState& band = state_[static_cast<size_t>(reportBand_)];
      const bool ended = band.ended.load(std::memory_order_acquire);
      const int64_t done = (reportBand_ * plan_.rowsPerBand) + band.rowsDone.load(std::memory_order_acquire);
      for (; reportedRows_ < done; ++reportedRows_) {
        // Widened: (end - base) times the rows done can pass 32 bits.
        const int64_t value = request_.progressBase + (int64_t{request_.progressEnd} - request_.progressBase) *
                                                          (reportedRows_ + 1) / plan_.rows;
        (*request_.progress)(static_cast<int32_t>(value), request_.progressEnd);
      }
      if (!ended) return;
      if (band.code != 0 || done < std::min(plan_.rows, (reportBand_ + 1) * plan_.rowsPerBand)) stopped_ = true;
      ++reportBand_;
    }
  }

 private:
  const IterateRequest& request_;
  const BandPlan& plan_;
  const BandState* state_;
  int64_t reportedRows_ = 0;
  int64_t reportBand_ = 0;
  bool stopped_ = false;
};

// The code of the first band, in row order, whose pixel failed; Success where none did.
int32_t FirstFailure(const BandState* state, int64_t bands) {
  for (int64_t band = 0; band < bands; ++band) {
    if (state[static_cast<size_t>(band)].code != 0) return state[static_cast<size_t>(band)].code;
  }
  return velmora::Success;
}

int32_t IterateBands(const IterateRequest& request) {
  const BandPlan plan = PlanBands(request.area);
  const std::unique_ptr<BandState[]> state(new BandState[static_cast<size_t>(plan.bands)]);
  // The first band that failed: no band after it starts.
  std::atomic<int64_t> firstFailedBand{std::numeric_limits<int64_t>::max()};

  const CallScope scope = CurrentCall();
  const auto runBand = [&](int64_t band) {
    BandState& own = state[static_cast<size_t>(band)];
    // A band after one that failed ends at once, having called nothing.
    if (band <= firstFailedBand.load(std::memory_order_relaxed)) {
      // The pixel function may call the host's services: they answer for the same call here.
      const ScopedCall inCall(scope);
      const int64_t firstRow = band * plan.rowsPerBand;
      const int64_t endRow = std::min(plan.rows, firstRow + plan.rowsPerBand);
      const int32_t code = request.form == IterateForm::InPlace ? CallInPlace(request, firstRow, endRow, own)
                                                                 : CallOnCopies(request, firstRow, endRow, own);
      if (code != velmora::Success) {
        own.code = code;
        LowerFirstFailed(firstFailedBand, band);
      }
    }
    own.ended.store(true, std::memory_order_release);
  };

  RowProgress progress(request, plan, state.get());
  const bool reporting = request.progress != nullptr && *request.progress;
  ForEachPiece(plan.bands, 1, [&](int64_t band, int64_t) { runBand(band); },
               reporting ? std::function<void()>([&] { progress.ReportFinishedRows(); }) : std::function<void()>());
  if (reporting) progress.ReportFinishedRows();
  return FirstFailure(state.get(), plan.bands);
}

}  // namespace

void ForEachPiece(int64_t total, int64_t perPiece, const std::function<void(int64_t, int64_t)>& body,
                  const std::function<void()>& afterOwnPiece) {
  const int64_t pieces = (total + perPiece - 1) / perPiece;
  WorkerPool::Shared().ForEach(
      static_cast<size_t>(pieces),
      [&](size_t piece) {
        const int64_t first = static_cast<int64_t>(piece) * perPiece;
        body(first, std::min(total, first + perPiece));
      },
      afterOwnPiece);
}

int64_t UnitsPerPiece(int64_t unitBytes, int64_t pieceBytes) {
  return std::max<int64_t>(1, (pieceBytes + unitBytes - 1) / std::max<int64_t>(1, unitBytes));
}

void SetBytes(uint8_t* to, size_t count, uint8_t value) {
  ForEachPiece(static_cast<int64_t>(count), kMoveBandBytes, [&](int64_t first, int64_t end) {
    std::memset(to + first, value, static_cast<size_t>(end - first));
  });
}

int32_t FillArea(const velmora::PixelBuffer& buffer, const velmora::HostRect& area, velmora::Pixel value) {
  return OutOfMemoryIfThrown([&] { FillRuns(buffer, area, value); });
}

int32_t CopyArea(const velmora::PixelBuffer& source, const velmora::HostRect& sourceArea,
                 const velmora::PixelBuffer& destination, const velmora::HostRect& destinationArea) {
  return OutOfMemoryIfThrown([&] { CopyRuns(source, sourceArea, destination, destinationArea); });
}

int32_t IterateArea(const IterateRequest& request) {
  int32_t code = velmora::Success;
  const int32_t setup = OutOfMemoryIfThrown([&] { code = IterateBands(request); });
  return setup != velmora::Success ? setup : code;
}

}  // namespace minihost::detail
