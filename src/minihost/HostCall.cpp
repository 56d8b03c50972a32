// The guarded pixel buffer and the records of one FilterMain call.
#include "HostCall.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "HostState.h"
#include "PixelRows.h"

namespace minihost {

// Lays out guard, span, guard in one block and points buffer_ into it. A 90 x 40 buffer with
// rowBytes 372 has stride 372, span 372 * 39 + 372 = 14880 and a block of 15008 bytes; with
// rowBytes -372 the data pointer starts 14508 bytes above the lower guard.
size_t GuardedBuffer::Allocate(int32_t width, int32_t height, int32_t rowBytes) {
  // INT32_MIN has no positive counterpart in 32 bits, so the std::abs below would be undefined for
  // it.
  if (width < 0 || height < 0 || rowBytes == INT32_MIN) throw std::invalid_argument("GuardedBuffer: negative size");
  const size_t pixelBytes = kBytesPerPixel * static_cast<size_t>(width);
  const size_t stride = rowBytes == 0 ? pixelBytes : static_cast<size_t>(std::abs(rowBytes));
  // The row last in memory holds its pixels even when a (too small) rowBytes would not reach them.
  const size_t span = height == 0 ? 0 : stride * static_cast<size_t>(height - 1) + std::max(stride, pixelBytes);
  // An empty buffer has span 0 but still gets both guards, so its data pointer is not null and a
  // stray write next to it shows.
  storage_ = RecycledBlock(span + 2 * kGuardBytes);
  uint8_t* lowest = storage_.data() + kGuardBytes;
  std::memset(storage_.data(), kGuardByte, kGuardBytes);
  std::memset(lowest + span, kGuardByte, kGuardBytes);
  // Bottom-up, the top row is the last in memory.
  const size_t topRow = rowBytes < 0 && height > 0 ? stride * static_cast<size_t>(height - 1) : 0;
  buffer_.data = lowest + topRow;
  // A rowBytes of 0 is stored as the packed stride; a negative one keeps its sign, which makes
  // row(y) step down through memory.
  buffer_.rowBytes = rowBytes < 0 ? rowBytes : static_cast<int32_t>(stride);
  buffer_.width = width;
  buffer_.height = height;
  buffer_.extent = {0, 0, width, height};
  return span;
}

// Must agree with what Allocate requests for rowBytes 0: 100 x 50 gives 20000 + 128 = 20128 bytes.
// A negative side counts as 0 here, where Allocate throws.
size_t GuardedBuffer::PackedBlockBytes(int32_t width, int32_t height) {
  const size_t sideWidth = width > 0 ? static_cast<size_t>(width) : 0;
  const size_t sideHeight = height > 0 ? static_cast<size_t>(height) : 0;
  return kBytesPerPixel * sideWidth * sideHeight + 2 * kGuardBytes;
}

GuardedBuffer::GuardedBuffer(int32_t width, int32_t height, int32_t rowBytes, uint8_t pixelByte) {
  const size_t span = Allocate(width, height, rowBytes);
  uint8_t* lowest = storage_.data() + kGuardBytes;
  const size_t pixelBytes = kBytesPerPixel * static_cast<size_t>(width);
  // Compares the stride Allocate stored, not the argument, so rowBytes 0 and -4 * width both count
  // as packed.
  if (static_cast<size_t>(std::abs(buffer_.rowBytes)) == pixelBytes) {
    // Packed rows have no padding: the pixel byte fills the whole span.
    detail::SetBytes(lowest, span, pixelByte);
  } else {
    // Padding goes first over the whole span and the rows are written over it; the other order
    // would wipe the pixels.
    detail::SetBytes(lowest, span, kPaddingByte);
    for (int32_t y = 0; y < height; ++y) std::memset(row(y), pixelByte, pixelBytes);
  }
}

GuardedBuffer::GuardedBuffer(int32_t width, int32_t height, Unfilled) { Allocate(width, height, 0); }

GuardedBuffer::GuardedBuffer(int32_t width, int32_t height, FilledWhenNew fill) {
  const size_t span = Allocate(width, height, 0);
  if (!storage_.recycled()) detail::SetBytes(storage_.data() + kGuardBytes, span, fill.pixelByte);
}

// Bytes come in memory order, so a bottom-up buffer yields its bottom row first.
std::vector<uint8_t> GuardedBuffer::Snapshot() const {
  return std::vector<uint8_t>(storage_.data() + kGuardBytes, storage_.data() + storage_.size() - kGuardBytes);
}

bool GuardedBuffer::GuardsIntact() const {
  const auto isGuard = [](uint8_t byte) { return byte == kGuardByte; };
  const uint8_t* end = storage_.data() + storage_.size();
  return std::all_of(storage_.data(), storage_.data() + kGuardBytes, isGuard) &&
         std::all_of(end - kGuardBytes, end, isGuard);
}

// The records are zeroed before WireRecords, which would otherwise have its pointers wiped again.
CallRecords::CallRecords(const Host& owner) : host(owner) {
  std::memset(&input, 0, sizeof input);
  std::memset(&output, 0, sizeof output);
  std::memset(&layer, 0, sizeof layer);
  host.WireRecords(input);
  input.quality = 1;
  input.downsampleXNum = 1;
  input.downsampleXDen = 1;
  input.downsampleYNum = 1;
  input.downsampleYDen = 1;
  layer.type = velmora::kParamLayer;
  // This is a copy of the buffer's description, so it has to be taken again whenever layerPixels
  // is replaced.
  layer.u.layer = layerPixels.buffer();
  const std::vector<velmora::ParamRecord>& declarations = host.declaredParams();
  // Sized once, before the loop takes addresses: growing the vector later would leave the pointers
  // in params dangling.
  declared.resize(declarations.size());
  params.push_back(&layer);
  for (size_t i = 0; i < declarations.size(); ++i) {
    velmora::ParamRecord& record = declared[i];
    std::memset(&record, 0, sizeof record);
    record.type = declarations[i].type;
    // The value a new effect starts from, of whatever type the module declared.
    if (record.type == velmora::kParamColour) {
      record.u.colour.colour = declarations[i].u.colour.defaultColour;
      record.u.colour.defaultColour = declarations[i].u.colour.defaultColour;
    } else if (record.type == velmora::kParamFixedSlider) {
      record.u.slider.value = declarations[i].u.slider.defaultValue;
    }
    params.push_back(&record);
  }
}

// Numbered like params, where 0 is the layer, so 0 is refused and index 1 maps to declared[0].
velmora::ParamRecord& CallRecords::param(int32_t index) {
  if (index < 1 || static_cast<size_t>(index) > declared.size()) {
    throw std::out_of_range("the module declares no parameter " + std::to_string(index));
  }
  return declared[static_cast<size_t>(index) - 1];
}

velmora::ParamRecord& CallRecords::param(std::string_view name) {
  const int32_t index = DeclaredIndex(host.declaredParams(), name);
  if (index == 0) throw std::out_of_range("the module declares no parameter named " + std::string(name));
  return declared[static_cast<size_t>(index) - 1];
}

// Replaces the whole description, so a changed extent or data pointer in layer.u.layer is lost:
// adjust those after this call. Pointers into the previous layer's pixels must not be used any
// more.
void CallRecords::SetLayer(int32_t width, int32_t height, int32_t rowBytes, uint8_t pixelByte) {
  layerPixels = GuardedBuffer(width, height, rowBytes, pixelByte);
  layer.u.layer = layerPixels.buffer();
}

void CallRecords::SetLayer(int32_t width, int32_t height, GuardedBuffer::Unfilled unfilled) {
  layerPixels = GuardedBuffer(width, height, unfilled);
  layer.u.layer = layerPixels.buffer();
}

// Reads the params pointers at the time of the call, so entries swapped beforehand reach the
// module.
int32_t CallRecords::Call(uint32_t command, velmora::PixelBuffer* outputBuffer, const ProgressFn& progress) {
  return host.Call(command, input, output, params.data(), outputBuffer, progress);
}

}  // namespace minihost
