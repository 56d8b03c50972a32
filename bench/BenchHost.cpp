// The benchmarks' stand-in for the host services that BuildGlowMask calls (BenchHost.h).
#include "BenchHost.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BenchPlanes.h"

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

}  // namespace

BenchHost::BenchHost() {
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

velmora::PixelBuffer FrameBuffer(std::vector<uint8_t>& frame, FrameSize size) {
  velmora::PixelBuffer buffer{};
  buffer.data = frame.data();
  buffer.rowBytes = 4 * size.width;
  buffer.width = size.width;
  buffer.height = size.height;
  buffer.extent = {0, 0, size.width, size.height};
  return buffer;
}

}  // namespace bench
