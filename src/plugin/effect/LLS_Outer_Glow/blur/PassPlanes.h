// The planes the two passes read and write, as records: the horizontal pass's rows of source and
// intermediate samples, and the vertical pass's intermediate and destination rows, which may be
// rings of rows that the driver refills as the pass walks down.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lls {

// Rows of a plane: row k lies at data + (k mod rows) · stride bytes. A plane whose rows are all
// distinct has `rows` at least its height, so that row k is simply k strides on.
struct RowRing {
  void* data;
  int32_t stride;  // bytes from one slot to the next, signed
  int32_t rows;    // slots, at least 1
};

// A plane of distinct rows as a ring that never wraps.
inline constexpr int32_t kUnwrappedRows = INT32_MAX;

template <class Sample>
inline Sample* RingRow(const RowRing& ring, int32_t row) {
  const int32_t slot = row < ring.rows ? row : row % ring.rows;
  return reinterpret_cast<Sample*>(static_cast<uint8_t*>(ring.data) + ptrdiff_t{slot} * ring.stride);
}

// A walk down a ring one row at a time. It keeps the current row's slot, so that moving on wraps
// with a comparison where RingRow divides. The ring is the walker's to hand in at each step.
class RingCursor {
 public:
  int32_t row() const { return row_; }

  // The current row of `ring`; the cursor moves on to the next.
  template <class Sample>
  Sample* Next(const RowRing& ring) {
    auto* const at = reinterpret_cast<Sample*>(static_cast<uint8_t*>(ring.data) + ptrdiff_t{slot_} * ring.stride);
    ++row_;
    if (++slot_ == ring.rows) {
      slot_ = 0;
    }
    return at;
  }

 private:
  int32_t row_ = 0;
  int32_t slot_ = 0;  // row_ mod the ring's rows
};

// What the horizontal pass reads and writes: `rows` rows of source samples and as many rows of 8.8
// samples. Strides are in bytes; the intermediate stride is rounded down to whole samples.
struct AccumulatePlanes {
  const uint8_t* source;
  int32_t sourceStride;
  uint16_t* intermediate;
  int32_t intermediateStride;
  int32_t rows;
  bool streamStores;    // whole tiles may go around the caches: nobody reads these rows again soon
  bool prefetchSource;  // rows of pixels are fetched ahead of each tile's loads: they come from memory
};

// How the vertical pass gets its intermediate rows as it walks down, and hands on its output rows.
struct RowFeed {
  void* context;
  // Intermediate rows 0 ... rows − 1 are about to be read: they must exist when this returns. It
  // returns how many rows exist from row 0 on, at least `rows`, so that the pass asks again only
  // for a row past them.
  int32_t (*needRows)(void* context, int32_t rows);
  // Destination row `row` is complete; the pass writes it no more. Null where nobody takes the rows.
  void (*rowWritten)(void* context, int32_t row);
};

// What the vertical pass reads and writes. The intermediate ring's stride is in bytes and even.
struct GainPlanes {
  RowRing intermediate;  // 16-bit 8.8 samples
  RowRing destination;   // 8-bit samples
  int32_t columns;       // samples per row, at least 1
  bool streamStores;     // aligned output rows may go around the caches
  const RowFeed* feed;   // null when every intermediate row is there before the pass starts
};

}  // namespace lls
