// copy, fill and iterate on the host's PixelBuffers, strictly: a buffer that does not
// add up or a rectangle that reaches outside its buffer is refused and recorded,
// never written; an empty or inverted rectangle is nothing to do. What passes the checks
// is carried out by PixelRows.h.
#include <cstdlib>
#include <string>

#include "PixelRows.h"
#include "Services.h"

namespace minihost::detail {
namespace {

// The pixel size, signed: rowBytes is compared with it in signed 64 bits.
constexpr int64_t kPixelBytes = static_cast<int64_t>(kBytesPerPixel);

std::string Describe(const velmora::HostRect& rect) {
  return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " + std::to_string(rect.right) +
         ", " + std::to_string(rect.bottom) + ")";
}

bool IsEmpty(const velmora::HostRect& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

velmora::HostRect WholeBuffer(const velmora::PixelBuffer& buffer) { return {0, 0, buffer.width, buffer.height}; }

// A buffer whose rows hold their pixels: non-negative size, rowBytes of at least 4 * width in
// magnitude (negative for a buffer stored bottom-up), and data wherever there is a pixel.
bool CheckBuffer(HostState& state, const velmora::PixelBuffer* buffer, const char* what) {
  std::string fault;
  if (buffer == nullptr) {
    fault = "no buffer";
  } else if (buffer->width < 0 || buffer->height < 0) {
    fault = "a negative size";
  } else if (std::llabs(int64_t{buffer->rowBytes}) < kPixelBytes * buffer->width) {
    fault = "rowBytes " + std::to_string(buffer->rowBytes) + " below 4 x width " + std::to_string(buffer->width);
  } else if (buffer->data == nullptr && buffer->width > 0 && buffer->height > 0) {
    fault = "no data";
  }
  if (fault.empty()) return true;
  state.RecordViolation(std::string(what) + " has " + fault);
  return false;
}

bool CheckInside(HostState& state, const velmora::HostRect& rect, const velmora::PixelBuffer& buffer,
                 const char* what) {
  if (rect.left >= 0 && rect.top >= 0 && rect.right <= buffer.width && rect.bottom <= buffer.height) return true;
  state.RecordViolation(std::string(what) + " " + Describe(rect) + " reaches outside its " +
                        std::to_string(buffer.width) + " x " + std::to_string(buffer.height) + " buffer");
  return false;
}

int32_t Copy(velmora::EffectRef effect, const velmora::PixelBuffer* source, velmora::PixelBuffer* destination,
             const velmora::HostRect* sourceRect, const velmora::HostRect* destinationRect) {
  const CallScope& call = CurrentCall();
  HostState& state = *call.state;
  state.RecordCall("copy");
  if (const int32_t code = state.InjectedFailure("copy")) return code;
  if (!CheckEffect(call, effect, "copy")) return kRefusedCode;
  if (sourceRect == nullptr || destinationRect == nullptr) {
    state.RecordViolation("copy: a rectangle is missing");
    return kRefusedCode;
  }
  if (IsEmpty(*sourceRect) || IsEmpty(*destinationRect)) return velmora::Success;
  // Widened: the rectangles are the module's and may span more than 32 bits can hold.
  const int64_t width = int64_t{destinationRect->right} - destinationRect->left;
  const int64_t height = int64_t{destinationRect->bottom} - destinationRect->top;
  if (int64_t{sourceRect->right} - sourceRect->left != width ||
      int64_t{sourceRect->bottom} - sourceRect->top != height) {
    state.RecordViolation("copy: source rectangle " + Describe(*sourceRect) + " and destination rectangle " +
                          Describe(*destinationRect) + " differ in size");
    return kRefusedCode;
  }
  if (!CheckBuffer(state, source, "copy: the source") || !CheckBuffer(state, destination, "copy: the destination") ||
      !CheckInside(state, *sourceRect, *source, "copy: source rectangle") ||
      !CheckInside(state, *destinationRect, *destination, "copy: destination rectangle")) {
    return kRefusedCode;
  }
  return CopyArea(*source, *sourceRect, *destination, *destinationRect);
}

int32_t Fill(velmora::EffectRef effect, const velmora::Pixel* colour, const velmora::HostRect* rect,
             velmora::PixelBuffer* destination) {
  const CallScope& call = CurrentCall();
  HostState& state = *call.state;
  state.RecordCall("fill");
  state.RecordPixelCallArguments({"fill", colour == nullptr, rect == nullptr, false});
  if (const int32_t code = state.InjectedFailure("fill")) return code;
  if (!CheckEffect(call, effect, "fill")) return kRefusedCode;
  if (!CheckBuffer(state, destination, "fill: the destination")) return kRefusedCode;
  const velmora::HostRect area = rect != nullptr ? *rect : WholeBuffer(*destination);
  if (IsEmpty(area)) return velmora::Success;
  if (!CheckInside(state, area, *destination, "fill: rectangle")) return kRefusedCode;
  // Without a colour, transparent black. Only the pixels are written, never a row's padding.
  const velmora::Pixel value = colour != nullptr ? *colour : velmora::Pixel{0, 0, 0, 0};
  return FillArea(*destination, area, value);
}

int32_t Iterate(velmora::InputRecord* input, int32_t progressBase, int32_t progressEnd, velmora::PixelBuffer* source,
                const velmora::HostRect* area, void* context, velmora::PixelFn function,
                velmora::PixelBuffer* destination) {
  const CallScope& call = CurrentCall();
  HostState& state = *call.state;
  state.RecordCall("iterate");
  state.RecordIterate({progressBase, progressEnd});
  state.RecordPixelCallArguments({"iterate", false, area == nullptr, source == nullptr});
  if (const int32_t code = state.InjectedFailure("iterate")) return code;
  if (input == nullptr) {
    state.RecordViolation("iterate: no InputRecord");
    return kRefusedCode;
  }
  if (!CheckEffect(call, input->effectRef, "iterate")) return kRefusedCode;
  if (function == nullptr) {
    state.RecordViolation("iterate: no pixel function");
    return kRefusedCode;
  }
  if (!CheckBuffer(state, destination, "iterate: the destination")) return kRefusedCode;
  const velmora::HostRect region = area != nullptr ? *area : WholeBuffer(*destination);
  if (IsEmpty(region)) return velmora::Success;
  if (!CheckInside(state, region, *destination, "iterate: area") ||
      (source != nullptr && (!CheckBuffer(state, source, "iterate: the source") ||
                             !CheckInside(state, region, *source, "iterate: area in the source")))) {
    return kRefusedCode;
  }
  return IterateArea({source, destination, region, context, function, progressBase, progressEnd, call.progress,
                      state.iterateForm(), &state});
}

}  // namespace

void InstallPixelServices(velmora::UtilityTable& utilities) {
  utilities.copy = Copy;
  utilities.fill = Fill;
  utilities.iterate = Iterate;
}

}  // namespace minihost::detail
