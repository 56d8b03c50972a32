// The module through FilterMain as a host drives it, with anything a host may hand it and any
// value a damaged project may hold: layers of any size up to 96 a side with any extent inside
// them, rows padded to odd lengths or stored bottom-up, every parameter any 32-bit value, render
// scales from 1/64 to 64, any quality, the origin frame setup gave or any origin at all, the
// output frame setup asked for or one of another size, and now and then a host function or an
// allocation that fails. Frame setup must answer with a size the host can give; render must
// return 0, 4 or the failing function's code, make no call the strict host records as out of
// bounds or malformed, write nothing outside the output's pixels, leave the layer untouched and
// give back every handle; a render that succeeds paints every pixel in the glow colour.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzHost.h"
#include "FuzzInput.h"
#include "HostCall.h"

namespace {

constexpr uint32_t kFrameSetup = static_cast<uint32_t>(velmora::EffectCommand::FrameSetup);
constexpr uint32_t kRender = static_cast<uint32_t>(velmora::EffectCommand::Render);
constexpr int32_t kLargestLayerSide = 96;
constexpr int32_t kLargestScaleTerm = 64;
// The host's largest output side (frame setup's cap).
constexpr int32_t kOutputCap = 30000;
// Outputs of more pixels than this are not allocated here; the harness hands a smaller one.
constexpr int64_t kOutputPixelBudget = int64_t{1} << 16;
constexpr const char* kOutOfMemoryText = "Not enough memory to create blur for Lithara Layer Effect.";

// rowBytes for a row of `width` pixels: packed, padded by 1 to 15 bytes (odd ones too), and
// either of those bottom-up.
int32_t RowBytes(fuzz::FuzzInput& in, int32_t width) {
  const uint32_t form = in.Choice(4);
  const int32_t packed = 4 * width;
  const int32_t padded = packed + in.InRange(1, 15);
  switch (form) {
    case 0: return packed;
    case 1: return padded;
    case 2: return packed == 0 ? -1 : -packed;
    default: return -padded;
  }
}

// A slider value: inside its declared range or any 32-bit value at all.
int32_t SliderValue(fuzz::FuzzInput& in, int32_t validMax) {
  return in.Choice(2) == 0 ? in.InRange(0, validMax) : in.Take<int32_t>();
}

uint8_t PatternByte(uint32_t seed, size_t i) {
  uint32_t h = (seed ^ static_cast<uint32_t>(i)) * 0x9E3779B1u;
  h ^= h >> 15;
  return static_cast<uint8_t>(h);
}

struct Fault {
  const char* function = nullptr;  // null: none, "newHandle": the k-th allocation
  int32_t code = 0;
};

Fault ArmFault(fuzz::FuzzInput& in, minihost::HostState& state) {
  static const char* const kFunctions[] = {"fill", "copy", "iterate"};
  Fault fault;
  const uint32_t kind = in.Choice(8);
  if (kind == 1) {
    fault.function = "newHandle";
    fault.code = velmora::OutOfMemory;
    state.FailNewHandle(in.InRange(1, 3));
  } else if (kind == 2) {
    fault.function = kFunctions[in.Choice(3)];
    fault.code = in.Take<int32_t>();
    if (fault.code == 0) fault.code = 1;
    state.FailCall(fault.function, fault.code);
  }
  return fault;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzHost& session = fuzz::FuzzHost::Get();
  fuzz::FuzzInput in(data, size);
  minihost::CallRecords call(session.host());

  const int32_t layerWidth = in.InRange(0, kLargestLayerSide);
  const int32_t layerHeight = in.InRange(0, kLargestLayerSide);
  call.SetLayer(layerWidth, layerHeight, RowBytes(in, layerWidth));
  const auto seed = in.Take<uint32_t>();
  for (int32_t y = 0; y < layerHeight; ++y) {
    for (size_t i = 0; i < 4 * static_cast<size_t>(layerWidth); ++i) {
      call.layerPixels.row(y)[i] = PatternByte(seed, static_cast<size_t>(y) * 4 * kLargestLayerSide + i);
    }
  }
  velmora::HostRect& extent = call.layer.u.layer.extent;
  extent.left = in.InRange(0, layerWidth);
  extent.right = in.InRange(extent.left, layerWidth);
  extent.top = in.InRange(0, layerHeight);
  extent.bottom = in.InRange(extent.top, layerHeight);

  call.param("Color").u.colour.colour = in.Take<velmora::Pixel>();
  call.param("Blur").u.slider.value = SliderValue(in, 50 << 16);
  call.param("Intensity").u.slider.value = SliderValue(in, 600 << 16);
  call.input.quality = in.Take<int32_t>();
  call.input.downsampleXNum = in.InRange(1, kLargestScaleTerm);
  call.input.downsampleXDen = static_cast<uint32_t>(in.InRange(1, kLargestScaleTerm));
  call.input.downsampleYNum = in.InRange(1, kLargestScaleTerm);
  call.input.downsampleYDen = static_cast<uint32_t>(in.InRange(1, kLargestScaleTerm));
  call.output.flags = in.Take<uint32_t>() & ~velmora::kFlagShowErrorMessage;
  const uint32_t flagsBefore = call.output.flags;

  const std::string what = "layer " + std::to_string(layerWidth) + " x " + std::to_string(layerHeight) +
                           ", rowBytes " + std::to_string(call.layer.u.layer.rowBytes) + ", blur " +
                           std::to_string(call.param("Blur").u.slider.value);
  fuzz::Check(call.Call(kFrameSetup) == 0, what + ": frame setup failed");
  const int32_t askedWidth = call.output.width;
  const int32_t askedHeight = call.output.height;
  fuzz::Check(askedWidth >= 1 && askedWidth <= kOutputCap && askedHeight >= 1 && askedHeight <= kOutputCap,
              what + ": frame setup asked for " + std::to_string(askedWidth) + " x " + std::to_string(askedHeight));
  fuzz::Check(call.output.originX >= 0 && call.output.originX == call.output.originY,
              what + ": frame setup put the origin at " + std::to_string(call.output.originX));

  // The output frame setup asked for, when it fits the budget and the input does not ask for
  // another; else any size within the budget, up to past the engine's 16-bit reach.
  int32_t width = askedWidth;
  int32_t height = askedHeight;
  if (in.Choice(4) == 0 || int64_t{width} * height > kOutputPixelBudget) {
    width = in.InRange(0, 33000);
    height = in.InRange(0, static_cast<int32_t>(std::min<int64_t>(33000, kOutputPixelBudget / std::max(width, 1))));
  }
  minihost::GuardedBuffer out(width, height, RowBytes(in, width), 0xCD);
  call.input.outputOriginX = call.output.originX;
  call.input.outputOriginY = call.output.originY;
  if (in.Choice(4) == 0) {
    call.input.outputOriginX = in.Take<int32_t>();
    call.input.outputOriginY = in.Take<int32_t>();
  }
  const Fault fault = ArmFault(in, session.state());
  const std::vector<uint8_t> layerBefore = call.layerPixels.Snapshot();

  const int32_t code = call.Call(kRender, &out.buffer());

  const std::string rendered = what + ", output " + std::to_string(width) + " x " + std::to_string(height) +
                               " rowBytes " + std::to_string(out.buffer().rowBytes) + ", code " +
                               std::to_string(code);
  session.CheckAndClear(rendered);
  fuzz::Check(out.GuardsIntact(), rendered + ": wrote outside the output buffer");
  fuzz::Check(call.layerPixels.GuardsIntact() && call.layerPixels.Snapshot() == layerBefore,
              rendered + ": the layer changed");
  fuzz::Check((call.output.flags & flagsBefore) == flagsBefore, rendered + ": a flag bit was cleared");
  // The module's one failure of its own is memory, with its message; a host function's code
  // comes back unchanged and without one.
  if ((call.output.flags & velmora::kFlagShowErrorMessage) != 0) {
    fuzz::Check(code == velmora::OutOfMemory && std::string(call.output.message) == kOutOfMemoryText,
                rendered + ": an error message \"" + call.output.message + "\"");
  } else {
    const bool hostCode = fault.function != nullptr && std::string(fault.function) != "newHandle";
    fuzz::Check(code == 0 || (hostCode && code == fault.code), rendered + ": an unexpected code");
  }
  if (code == 0) {
    const velmora::Pixel colour = call.param("Color").u.colour.colour;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = out.pixel(x, y);
        if (p[1] == colour.red && p[2] == colour.green && p[3] == colour.blue) continue;
        fuzz::Fail(rendered + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") not in the glow colour");
      }
    }
  }
  return 0;
}
