// The stand-in host one level down, for tests that need every record field in their
// hands: a pixel buffer with guard bytes around it, and the records of one FilterMain
// call wired to a Host's services.
//
//   minihost::Host host(module);
//   host.GlobalSetup();
//   minihost::CallRecords call(host);          // filled as a host fills them
//   call.SetLayer(100, 50);                    // params[0]: a 100 x 50 layer, extent whole
//   call.layer.u.layer.extent = {-3, 0, 97, 50};
//   call.param("Blur").u.slider.value = 7 << 16;  // raw 16.16 values, any of them
//   minihost::GuardedBuffer out(90, 40, 90 * 4 + 12);
//   call.input.outputOriginX = -3;
//   int32_t code = call.Call(11, &out.buffer());
//   EXPECT_TRUE(out.GuardsIntact());
//   EXPECT_TRUE(host.state().violations().empty());
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "BlockRecycler.h"
#include "MiniHost.h"
#include "host/HostRecords.h"

namespace minihost {

// A host PixelBuffer with its own memory: rows of rowBytes (0: 4 * width), the pixels
// set to `pixelByte`, the bytes of a row past its pixels to kPaddingByte, and kGuardBytes
// of kGuardByte before the first row and after the last, so that a write outside the
// buffer shows. buffer().extent is the whole buffer. Its memory is a RecycledBlock, filled on
// the WorkerPool when it is large.
class GuardedBuffer {
 public:
  static constexpr size_t kGuardBytes = 64;
  static constexpr uint8_t kGuardByte = 0xA5;
  static constexpr uint8_t kPaddingByte = 0x5A;

  GuardedBuffer() : GuardedBuffer(0, 0) {}
  // A negative rowBytes stores the rows bottom-up: data is the top row, the last in memory.
  // rowBytes below 4 * width in magnitude is allowed (the host's services refuse such a buffer).
  GuardedBuffer(int32_t width, int32_t height, int32_t rowBytes = 0, uint8_t pixelByte = 0);
  // Packed rows whose pixels hold whatever the memory held, the guards set: for a caller that
  // writes every pixel before anything reads one, so that no pass clears what it overwrites.
  struct Unfilled {};
  GuardedBuffer(int32_t width, int32_t height, Unfilled);
  // Packed rows set to `pixelByte` only where the memory is new; a recycled block keeps what its
  // last buffer held, which shows a module that leaves pixels unwritten just as well, since it is
  // not this buffer's content either.
  struct FilledWhenNew {
    uint8_t pixelByte;
  };
  GuardedBuffer(int32_t width, int32_t height, FilledWhenNew fill);
  GuardedBuffer(GuardedBuffer&&) = default;
  GuardedBuffer& operator=(GuardedBuffer&&) = default;
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  velmora::PixelBuffer& buffer() { return buffer_; }
  const velmora::PixelBuffer& buffer() const { return buffer_; }
  uint8_t* row(int32_t y) { return buffer_.data + static_cast<ptrdiff_t>(y) * buffer_.rowBytes; }
  const uint8_t* row(int32_t y) const { return buffer_.data + static_cast<ptrdiff_t>(y) * buffer_.rowBytes; }
  // The 4 bytes (alpha, red, green, blue) of pixel (x, y).
  uint8_t* pixel(int32_t x, int32_t y) { return row(y) + static_cast<ptrdiff_t>(kBytesPerPixel) * x; }
  const uint8_t* pixel(int32_t x, int32_t y) const { return row(y) + static_cast<ptrdiff_t>(kBytesPerPixel) * x; }

  // The memory a buffer of packed rows takes, its guards included: what it asks the recycler for.
  static size_t PackedBlockBytes(int32_t width, int32_t height);

  // Every byte between the guards, padding included: compare two to see a buffer unchanged.
  std::vector<uint8_t> Snapshot() const;
  bool GuardsIntact() const;

 private:
  // The memory and the guards of a buffer of this shape; the span between the guards, unfilled.
  size_t Allocate(int32_t width, int32_t height, int32_t rowBytes);

  RecycledBlock storage_;
  velmora::PixelBuffer buffer_{};
};

// The records of one FilterMain call. Construction fills them as a host does: every
// byte 0, then the callbacks, utilities and effectRef of `host`, its globalData in the
// InputRecord, quality 1, both render scales 1/1; params[0] the layer (0 x 0 until
// SetLayer), then one record for each parameter the module declares (Host::declaredParams),
// its type and value at the declared default and every other byte 0. Change any field, or any
// pointer of `params`, before Call.
struct CallRecords {
  explicit CallRecords(const Host& host);
  CallRecords(const CallRecords&) = delete;
  CallRecords& operator=(const CallRecords&) = delete;

  // New layer pixels for params[0], the inline PixelBuffer pointing at them, extent whole.
  void SetLayer(int32_t width, int32_t height, int32_t rowBytes = 0, uint8_t pixelByte = 0);
  // The same with packed rows left unfilled, for a caller that writes every pixel next.
  void SetLayer(int32_t width, int32_t height, GuardedBuffer::Unfilled);

  // FilterMain(command, &input, &output, params, outputBuffer) through the host's scope:
  // formatText and copyText know this call's message, iterate reports to `progress`.
  int32_t Call(uint32_t command, velmora::PixelBuffer* outputBuffer = nullptr, const ProgressFn& progress = {});

  // The record of the parameter declared at `index` (1 for the first) or under `name` (as the
  // module declares it); throws std::out_of_range when the module declares none.
  velmora::ParamRecord& param(int32_t index);
  velmora::ParamRecord& param(std::string_view name);

  const Host& host;
  velmora::InputRecord input;
  velmora::OutputRecord output;
  velmora::ParamRecord layer;
  std::vector<velmora::ParamRecord> declared;  // params[1] on, in declared order; never resized
  std::vector<velmora::ParamRecord*> params;   // what FilterMain is handed: &layer, then each declared
  GuardedBuffer layerPixels;
};

}  // namespace minihost
