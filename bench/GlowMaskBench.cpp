// BuildGlowMask on frames of 1080p, UHD and 8K, called directly with the handful of host services it
// uses: handles from a pool that keeps freed blocks (as a host's memory manager does,
// so that the figure is the builder's work and not the kernel's page faults) and texts.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchNames.h"
#include "BenchPlanes.h"
#include "BenchSuites.h"
#include "host/HostRecords.h"
#include "render/GlowMask.h"

namespace bench {
namespace {

// A block lent as a handle: the handle is the address of `address`.
struct Block {
  void* address = nullptr;
  uint64_t capacity = 0;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { std::free(address); }
};

// Blocks are never returned to the system during the run; a freed one serves the next
// request that fits. The builder runs on one thread, so the pool needs no lock.
std::vector<std::unique_ptr<Block>>& FreeBlocks() {
  static std::vector<std::unique_ptr<Block>> blocks;
  return blocks;
}

velmora::Handle NewHandle(uint64_t size) {
  auto& freeBlocks = FreeBlocks();
  for (auto it = freeBlocks.begin(); it != freeBlocks.end(); ++it) {
    if ((*it)->capacity >= size) {
      Block* block = it->release();
      freeBlocks.erase(it);
      return &block->address;
    }
  }
  auto block = std::make_unique<Block>();
  block->address = std::malloc(size == 0 ? 1 : size);
  if (block->address == nullptr) return nullptr;
  block->capacity = size;
  // Touch every page now, once, rather than inside a timed call.
  std::memset(block->address, 0, size);
  return &block.release()->address;
}

void* LockHandle(velmora::Handle handle) { return *handle; }

void DisposeHandle(velmora::Handle handle) {
  // `address` is the first member, so the handle is the block's address too.
  FreeBlocks().emplace_back(reinterpret_cast<Block*>(handle));
}

void FormatText(char* destination, const char* format, ...) {
  va_list values;
  va_start(values, format);
  std::vsnprintf(destination, velmora::kMessageCapacity, format, values);
  va_end(values);
}

void CopyText(char* destination, const char* source) {
  std::snprintf(destination, velmora::kMessageCapacity, "%s", source);
}

const char* GetString(velmora::StringTableRef, int32_t, int32_t, int32_t) { return "out of memory"; }

struct BenchHost {
  velmora::UtilityTable utilities{};
  velmora::InputRecord input{};
  velmora::OutputRecord output{};

  BenchHost() {
    utilities.newHandle = NewHandle;
    utilities.lockHandle = LockHandle;
    utilities.disposeHandle = DisposeHandle;
    utilities.formatText = FormatText;
    utilities.copyText = CopyText;
    input.callbacks.getString = GetString;
    input.utilities = &utilities;
    // No GlobalBlock: texts come from the module's defaults, which only a failure would need.
    input.globalData = nullptr;
  }
};

// An ARGB frame whose alpha is the glow mask and whose colour bytes are arbitrary.
std::vector<uint8_t> MakeFrame(FrameSize size) {
  const BytePlane& mask = CachedGlowMaskPlane(size.width, size.height);
  std::vector<uint8_t> frame(4 * mask.samples.size());
  for (size_t i = 0; i < mask.samples.size(); ++i) {
    frame[4 * i] = mask.samples[i];
    frame[4 * i + 1] = 0x20;
    frame[4 * i + 2] = 0x80;
    frame[4 * i + 3] = 0xE0;
  }
  return frame;
}

void GlowMask(benchmark::State& state, FrameSize size, int32_t radius) {
  BenchHost host;
  const std::vector<uint8_t> pristine = MakeFrame(size);
  std::vector<uint8_t> frame = pristine;
  velmora::PixelBuffer buffer{};
  buffer.data = frame.data();
  buffer.rowBytes = 4 * size.width;
  buffer.width = size.width;
  buffer.height = size.height;
  buffer.extent = {0, 0, size.width, size.height};
  // One call outside the timing fills the pool with the three blocks.
  if (lls::BuildGlowMask(host.input, host.output, radius * kFixedOne, 0, buffer) != 0) {
    state.SkipWithError("BuildGlowMask failed");
    return;
  }
  for (auto _ : state) {
    // Every call blurs the original mask, not the previous call's glow.
    state.PauseTiming();
    std::memcpy(frame.data(), pristine.data(), frame.size());
    state.ResumeTiming();
    benchmark::DoNotOptimize(lls::BuildGlowMask(host.input, host.output, radius * kFixedOne, 0, buffer));
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = PixelCount(size.width, size.height);
}

}  // namespace

void RegisterGlowMaskBenchmarks() {
  for (const FrameSize size : kFrameSizes) {
    for (const int32_t radius : {5, 50}) {
      benchmark::RegisterBenchmark(BenchName("BuildGlowMask", size, radius).c_str(), GlowMask, size, radius)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace bench
