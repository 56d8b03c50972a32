// Filtering and deflating strips of rows on the WorkerPool. Each worker keeps its zlib state and
// its buffers from one strip to the next of the image, so a strip costs no allocation; they are
// freed when the image's strips are done, and a worker beside the first is paid for from the
// memory budget.
#include "png/PngStripDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "budget/MemoryBudget.h"
#include "WorkerPool.h"

namespace outerglow {
namespace {

using minihost::kBytesPerPixel;

// The rows of one strip: at least this many bytes of filtered rows (256 KiB), enough for
// deflate to find its matches and few enough strips to cost a few bytes each.
constexpr size_t kStripFilteredBytes = size_t{1} << 18;

// The PNG filter types, the byte that opens each filtered row.
enum FilterType : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };
constexpr int kFilterTypes = 5;

// zlib's settings per compression: levels 1 and 9, and a window of 2^15 bytes, as PNG requires.
constexpr int kFastLevel = 1;
constexpr int kSmallLevel = 9;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;  // zlib's default: 128 KiB of hash tables

uint8_t PaethPredictor(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<uint8_t>(left);
  return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// `row` filtered with `type` into `out` (rowBytes bytes); `above` is the row above, all zeros
// for the first row.
void FilterRow(FilterType type, const uint8_t* row, const uint8_t* above, size_t rowBytes, uint8_t* out) {
  switch (type) {
    case kFilterNone:
      std::memcpy(out, row, rowBytes);
      return;
    case kFilterSub:
      for (size_t i = 0; i < rowBytes; ++i) {
        out[i] = static_cast<uint8_t>(row[i] - (i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0));
      }
      return;
    case kFilterUp:
      for (size_t i = 0; i < rowBytes; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
      return;
    case kFilterAverage:
      for (size_t i = 0; i < rowBytes; ++i) {
        const unsigned left = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
        out[i] = static_cast<uint8_t>(row[i] - ((left + above[i]) >> 1));
      }
      return;
    case kFilterPaeth:
      for (size_t i = 0; i < rowBytes; ++i) {
        const bool inside = i >= kBytesPerPixel;
        out[i] = static_cast<uint8_t>(row[i] - PaethPredictor(inside ? row[i - kBytesPerPixel] : 0, above[i],
                                                              inside ? above[i - kBytesPerPixel] : 0));
      }
      return;
  }
}

// The magnitude of a filtered row's bytes read as signed: the usual guess at how well it deflates.
uint64_t SignedMagnitude(const uint8_t* bytes, size_t count) {
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i] < 128 ? bytes[i] : 256u - bytes[i];
  return sum;
}

// The most filtered bytes of one strip: its rows reach kStripFilteredBytes and at most one row more.
size_t MostStripFilteredBytes(int32_t width) {
  return kStripFilteredBytes + 1 + kBytesPerPixel * static_cast<uint32_t>(std::max(width, 1));
}

// One worker's deflate state and buffers, kept from strip to strip of one image; nothing is
// taken until its first strip.
class StripWorkspace {
 public:
  StripWorkspace() = default;
  ~StripWorkspace() {
    if (level_ != 0) deflateEnd(&stream_);
  }
  StripWorkspace(const StripWorkspace&) = delete;
  StripWorkspace& operator=(const StripWorkspace&) = delete;

  // A raw deflate stream at `level`, reset for a new strip; false if zlib has no memory.
  bool Begin(int level) {
    if (level_ == level) return deflateReset(&stream_) == Z_OK;
    if (level_ != 0) deflateEnd(&stream_);
    level_ = 0;
    std::memset(&stream_, 0, sizeof stream_);
    // Negative window bits: a bare deflate stream, no zlib header or Adler-32 of its own.
    if (deflateInit2(&stream_, level, Z_DEFLATED, -kWindowBits, kMemoryLevel, Z_FILTERED) != Z_OK) return false;
    level_ = level;
    return true;
  }

  z_stream& stream() { return stream_; }
  std::vector<uint8_t>& filtered() { return filtered_; }
  std::vector<uint8_t>& candidates() { return candidates_; }
  std::vector<uint8_t>& deflated() { return deflated_; }

 private:
  z_stream stream_{};
  int level_ = 0;  // 0: no stream
  std::vector<uint8_t> filtered_;
  std::vector<uint8_t> candidates_;
  std::vector<uint8_t> deflated_;
};

// Rows [first, end) of `image` filtered into `out`, each row its filter byte and its bytes.
void FilterRows(const minihost::RgbaImage& image, PngCompression compression, size_t first, size_t end,
                StripWorkspace& workspace, uint8_t* out) {
  const size_t rowBytes = kBytesPerPixel * static_cast<uint32_t>(image.width);
  std::vector<uint8_t>& candidates = workspace.candidates();
  if (compression == PngCompression::Small) candidates.resize(kFilterTypes * rowBytes + rowBytes);
  uint8_t* zeros = compression == PngCompression::Small ? candidates.data() + kFilterTypes * rowBytes : nullptr;
  if (zeros != nullptr) std::memset(zeros, 0, rowBytes);
  for (size_t y = first; y < end; ++y, out += 1 + rowBytes) {
    const uint8_t* row = image.pixels.data() + rowBytes * y;
    if (compression == PngCompression::Fast) {
      // Up: a glow is one colour with smooth alpha, so each row differs little from the one
      // above. The first row has zeros above it, so its Up bytes are its own.
      out[0] = kFilterUp;
      if (y == 0) {
        std::memcpy(out + 1, row, rowBytes);
      } else {
        FilterRow(kFilterUp, row, row - rowBytes, rowBytes, out + 1);
      }
      continue;
    }
    const uint8_t* above = y == 0 ? zeros : row - rowBytes;
    int best = 0;
    uint64_t bestMagnitude = UINT64_MAX;
    for (int type = 0; type < kFilterTypes; ++type) {
      uint8_t* candidate = candidates.data() + static_cast<size_t>(type) * rowBytes;
      FilterRow(static_cast<FilterType>(type), row, above, rowBytes, candidate);
      const uint64_t magnitude = SignedMagnitude(candidate, rowBytes);
      if (magnitude < bestMagnitude) {  // ties keep the earlier, simpler filter
        bestMagnitude = magnitude;
        best = type;
      }
    }
    out[0] = static_cast<uint8_t>(best);
    std::memcpy(out + 1, candidates.data() + static_cast<size_t>(best) * rowBytes, rowBytes);
  }
}

struct Strip {
  std::vector<uint8_t> deflated;
  uLong adler = 0;
  size_t filteredBytes = 0;
  bool failed = false;
};

// Filters and deflates one strip; a strip that is not the last ends on a full flush.
void DeflateStrip(const minihost::RgbaImage& image, PngCompression compression, size_t first, size_t end,
                  bool last, StripWorkspace& workspace, Strip* strip) {
  const size_t rowBytes = kBytesPerPixel * static_cast<uint32_t>(image.width);
  const size_t filteredBytes = (end - first) * (1 + rowBytes);
  std::vector<uint8_t>& filtered = workspace.filtered();
  if (filtered.size() < filteredBytes) filtered.resize(filteredBytes);
  FilterRows(image, compression, first, end, workspace, filtered.data());
  strip->filteredBytes = filteredBytes;
  strip->adler = adler32(adler32(0, Z_NULL, 0), filtered.data(), static_cast<uInt>(filteredBytes));

  if (!workspace.Begin(compression == PngCompression::Fast ? kFastLevel : kSmallLevel)) {
    strip->failed = true;
    return;
  }
  z_stream& stream = workspace.stream();
  // Deflated into the worker's own buffer, whose pages stay mapped from strip to strip, and
  // copied out at its compressed size. deflateBound covers the data; a full flush adds an empty
  // stored block of 5 bytes.
  constexpr size_t kFlushMarkerBytes = 16;
  std::vector<uint8_t>& deflated = workspace.deflated();
  const size_t bound = deflateBound(&stream, static_cast<uLong>(filteredBytes)) + kFlushMarkerBytes;
  if (deflated.size() < bound) deflated.resize(bound);
  stream.next_in = filtered.data();
  stream.avail_in = static_cast<uInt>(filteredBytes);
  stream.next_out = deflated.data();
  stream.avail_out = static_cast<uInt>(deflated.size());
  const int flush = last ? Z_FINISH : Z_FULL_FLUSH;
  for (;;) {
    const int result = deflate(&stream, flush);
    // A flush is complete once deflate leaves output room unused; Z_FINISH ends the stream.
    if (last ? result == Z_STREAM_END : result == Z_OK && stream.avail_out > 0) break;
    if (result != Z_OK && result != Z_BUF_ERROR) {
      strip->failed = true;
      return;
    }
    // Out of room (deflateBound's figure is not promised for flushes): more, and go on.
    const size_t used = deflated.size() - stream.avail_out;
    deflated.resize(deflated.size() * 2);
    stream.next_out = deflated.data() + used;
    stream.avail_out = static_cast<uInt>(deflated.size() - used);
  }
  strip->deflated.assign(deflated.data(), deflated.data() + (deflated.size() - stream.avail_out));
}

// The zlib header: deflate with a 32 KiB window, the level's hint, and the check bits that make
// the two bytes, read big-endian, a multiple of 31.
void AppendZlibHeader(int level, std::vector<uint8_t>* out) {
  constexpr unsigned kDeflate32KWindow = 0x78;
  const unsigned levelHint = level <= 1 ? 0u : level >= 9 ? 3u : 2u;
  unsigned flags = levelHint << 6;
  flags += 31 - ((kDeflate32KWindow << 8) + flags) % 31;
  out->push_back(static_cast<uint8_t>(kDeflate32KWindow));
  out->push_back(static_cast<uint8_t>(flags));
}

// Rows per strip for rows of `width` pixels.
size_t StripRows(int32_t width) {
  const size_t filteredRowBytes = 1 + kBytesPerPixel * static_cast<uint32_t>(std::max(width, 1));
  return std::max<size_t>(1, (kStripFilteredBytes + filteredRowBytes - 1) / filteredRowBytes);
}

}  // namespace

uint64_t StripWorkspaceBytes(int32_t width) {
  // The filtered strip and the deflate buffer beside it (deflateBound adds a thousandth and a few
  // bytes: a quarter over covers it), five candidate rows and zeros (Small), and zlib's state:
  // a 2^15 window twice over, its hash chains and its pending buffer, 256 KiB at memory level 8,
  // taken as 512 KiB with the allocator's rounding.
  constexpr uint64_t kZlibStateBytes = uint64_t{512} << 10;
  const uint64_t filtered = MostStripFilteredBytes(width);
  const uint64_t rowBytes = kBytesPerPixel * static_cast<uint32_t>(std::max(width, 1));
  return filtered + filtered + filtered / 4 + (kFilterTypes + 1) * rowBytes + kZlibStateBytes;
}

uint64_t MostImageDataBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // deflateBound's own figure for the filtered rows (a 4096th and a 16384th more, stored blocks at
  // worst) taken as a thousandth, 64 bytes for each strip's flush and block ends, the zlib header
  // and the Adler-32.
  constexpr uint64_t kStripEndBytes = 64;
  const uint64_t rows = static_cast<uint64_t>(height);
  const uint64_t filtered = rows * (1 + kBytesPerPixel * static_cast<uint64_t>(width));
  const uint64_t strips = (rows + StripRows(width) - 1) / StripRows(width);
  return filtered + filtered / 1000 + kStripEndBytes * (strips + 1);
}

bool DeflateImageData(const minihost::RgbaImage& image, PngCompression compression,
                      std::vector<std::vector<uint8_t>>* pieces, std::string* error, MemoryBudget* budget) {
  pieces->clear();
  try {
    const size_t height = static_cast<uint32_t>(image.height);
    const size_t rowsPerStrip = StripRows(image.width);
    const size_t stripCount = (height + rowsPerStrip - 1) / rowsPerStrip;
    std::vector<Strip> strips(stripCount);
    // Workers take strips in turn. The first is the caller's, its workspace within the image's
    // need; each further one starts only if the budget has its workspace's room now, given back
    // before the image's own reservation (so even while other images wait).
    minihost::WorkerPool& pool = minihost::WorkerPool::Shared();
    const size_t workers = std::min<size_t>(stripCount, pool.threads());
    const uint64_t workspaceBytes = StripWorkspaceBytes(image.width);
    std::atomic<size_t> nextStrip{0};
    pool.ForEach(workers, [&](size_t worker) {
      MemoryReservation room;
      if (worker > 0 && budget != nullptr && !room.TryTakeWithin(*budget, workspaceBytes)) return;
      StripWorkspace workspace;
      for (size_t s = nextStrip++; s < stripCount; s = nextStrip++) {
        const size_t first = s * rowsPerStrip;
        DeflateStrip(image, compression, first, std::min(height, first + rowsPerStrip), s + 1 == stripCount,
                     workspace, &strips[s]);
      }
    });
    uLong adler = adler32(0, Z_NULL, 0);
    for (const Strip& strip : strips) {
      if (strip.failed) {
        *error = "cannot encode: zlib failed to compress the image";
        return false;
      }
      adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filteredBytes));
    }
    pieces->resize(stripCount);
    // The header goes before the first strip's deflate bytes, the Adler-32 after the last's.
    std::vector<uint8_t>& first = (*pieces)[0];
    AppendZlibHeader(compression == PngCompression::Fast ? kFastLevel : kSmallLevel, &first);
    first.insert(first.end(), strips[0].deflated.begin(), strips[0].deflated.end());
    for (size_t s = 1; s < stripCount; ++s) (*pieces)[s] = std::move(strips[s].deflated);
    std::vector<uint8_t>& last = pieces->back();
    for (int shift = 24; shift >= 0; shift -= 8) last.push_back(static_cast<uint8_t>(adler >> shift));
    return true;
  } catch (const std::bad_alloc&) {
    pieces->clear();
    *error = "not enough memory to encode the image";
    return false;
  }
}

}  // namespace outerglow
