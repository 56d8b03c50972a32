// An image's admission into the memory budget, once its header is known and before its pixels:
// the module's frame setup gives the output size, and the whole render's need is reserved.
#pragma once

#include <cstdint>
#include <string>

#include "KeptMemory.h"
#include "MemoryBudget.h"
#include "MiniHost.h"
#include "PngIo.h"
#include "Progress.h"

namespace outerglow {

class BudgetAdmission final : public PixelAdmission {
 public:
  // `notes` (may be null) is where the reading puts the chunks it keeps, counted in the need.
  BudgetAdmission(MemoryBudget& budget, const minihost::Host& host, const minihost::EffectSettings& settings,
                  KeptImageMemory& kept, Progress& progress, const PngReadNotes* notes)
      : budget_(budget), host_(host), settings_(settings), kept_(kept), progress_(progress), notes_(notes) {}

  bool Admit(uint32_t width, uint32_t height, std::string* error) override;
  void RowsDecoded(uint64_t done, uint64_t total) override;

 private:
  MemoryBudget& budget_;
  const minihost::Host& host_;
  const minihost::EffectSettings& settings_;
  KeptImageMemory& kept_;
  Progress& progress_;
  const PngReadNotes* notes_;
  bool showsReading_ = false;
  MemoryReservation reservation_;  // held until the image is written
};

}  // namespace outerglow
