// An image's admission into the memory budget, once its header is known and before its pixels:
// the module's frame setup gives the output size, and the whole render's need is reserved.
#pragma once

#include <cstdint>
#include <string>

#include "budget/MemoryBudget.h"
#include "MiniHost.h"
#include "glow/Canvas.h"
#include "options/Options.h"
#include "png/PngIo.h"
#include "report/Progress.h"

namespace outerglow {

// The run's memory budget, split in two: a part for reading headers, kHeaderReadingBytes a file,
// and the rest for images' needs. A frame holds a header's share while it reads up to its admission
// and lets it go once its image's need is reserved (which covers what the header holds): a frame
// waiting for an image's memory holds only a header's share, and no image ever waits for one, so
// no two waits can close a circle.
struct RunBudget {
  MemoryBudget& images;
  MemoryBudget& headers;
  uint64_t total;  // as the user gave it, or the default
};

// Reserves an image's whole need from the budget once its header is known, before its pixels,
// and holds it for as long as it lives: declared before the image's buffers, it outlives them.
class BudgetAdmission final : public PixelAdmission {
 public:
  // `notes` (may be null) is where the reading puts the chunks it keeps, counted in the need.
  // `preparesRender`: once admitted, the host makes the render's memory ahead while the layer is
  // decoded (Host::PrepareRender), for a run with cores to spare and a layer the host copies.
  BudgetAdmission(const RunBudget& budget, const minihost::Host& host, const minihost::EffectSettings& settings,
                  glow::CanvasMode canvas, Progress& progress, const PngReadNotes* notes, bool preparesRender)
      : budget_(budget),
        host_(host),
        settings_(settings),
        canvas_(canvas),
        progress_(progress),
        notes_(notes),
        preparesRender_(preparesRender) {}

  // Before the frame's header is read: a header's share of the budget, waiting for it if need be.
  bool BeginReading(std::string* error);
  bool Admit(uint32_t width, uint32_t height, uint64_t readAheadBytes, std::string* error) override;
  bool RefusedThisImageAlone() const override { return refusedAlone_; }
  void RowsDecoded(uint64_t done, uint64_t total) override;

 private:
  const RunBudget& budget_;
  const minihost::Host& host_;
  const minihost::EffectSettings& settings_;
  glow::CanvasMode canvas_;  // a canvas built beside the output is counted too
  Progress& progress_;
  const PngReadNotes* notes_;
  bool preparesRender_;
  bool showsReading_ = false;
  bool refusedAlone_ = false;  // by the render scale, which suits other sizes
  bool admitted_ = false;  // a second Admit, by the decode after a stream's read, is covered
  MemoryReservation header_;  // while the header is read
  MemoryReservation image_;   // from admission until the admission ends, after the image
};

}  // namespace outerglow
