// The stand-in host's public face for tools: load an effect module by path, drive
// it through registration, global setup, About, ParamSetup, and render 8-bit RGBA
// images through FrameSetup and Render exactly as the Velmora host does.
// (The strict checks, accounting and fault injection used by tests are reached
// through Host::state(), declared in HostState.h.)

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/EntryPoints.h"
#include "host/HostRecords.h"

namespace minihost {

// Bytes of one 8-bit pixel, in the host's ARGB buffers and in RGBA images alike.
inline constexpr size_t kBytesPerPixel = sizeof(velmora::Pixel);

// The byte order of an image's pixels: red, green, blue, alpha; the host's own alpha, red,
// green, blue, which its buffers take as they are; or blue, green, red, alpha (the host's bytes
// reversed, as OpenCV and Windows bitmaps keep them).
enum class PixelOrder { Rgba, Argb, Bgra };

// Where each channel's byte lies in a pixel of an order. The three colour bytes always lie
// together, before the alpha or after it.
struct ChannelPlaces {
  size_t red;
  size_t green;
  size_t blue;
  size_t alpha;
};
constexpr ChannelPlaces PlacesOf(PixelOrder order) {
  switch (order) {
    case PixelOrder::Argb:
      return {1, 2, 3, 0};
    case PixelOrder::Bgra:
      return {2, 1, 0, 3};
    case PixelOrder::Rgba:
      break;
  }
  return {0, 1, 2, 3};
}

// `count` packed pixels converted from one order to the other where they are (nothing is done
// where both are the same).
void ConvertPixels(uint8_t* pixels, size_t count, PixelOrder from, PixelOrder to);
// `count` packed pixels read at `from` in one order and written at `to` in another, in one pass
// where either order is the host's (the regions may not overlap): about half the time of a copy
// then converted where it lies.
void CopyPixels(const uint8_t* from, uint8_t* to, size_t count, PixelOrder fromOrder, PixelOrder toOrder);

// An 8-bit straight-alpha RGBA image, rows packed at kBytesPerPixel * width bytes. (A render
// asked for in another PixelOrder takes and gives its pixels in that order instead.)
struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// An 8-bit straight-alpha RGBA image in memory its caller holds: pixel (x, y) is the four bytes
// at data + y * rowBytes + x * pixelBytes (either stride may be negative or padded).
struct RgbaView {
  const uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ptrdiff_t rowBytes = 0;
  ptrdiff_t pixelBytes = static_cast<ptrdiff_t>(kBytesPerPixel);
};

// Memory for a render's result, width x height RGBA pixels with rows packed, asked for once frame
// setup has given the size; null (or a throw of std::bad_alloc) when there is none.
using ResultMemoryFn = std::function<uint8_t*(int32_t width, int32_t height)>;

// A render's result left in the host's own output buffer instead of copied out, its rows packed:
// band by band on the pool, `band` is called with the band's rows [firstRow, endRow) of the whole
// buffer at `pixels`, still in the host's ARGB order (on any of the pool's threads, the pixels the
// caller's to change), and the band is then converted to the caller's order where it is; `whole`
// is called last, once, on the calling thread, with all of it. The memory is the host's, and
// lives until `whole` returns. The outcome has the result's size and the origin before `band`.
struct ResultInPlace {
  std::function<void(uint8_t* pixels, int32_t width, int32_t firstRow, int32_t endRow)> band;  // may be empty
  std::function<void(uint8_t* pixels, int32_t width, int32_t height)> whole;
};

// One effect as the module registered it, texts copied.
struct Registration {
  std::string name;
  std::string matchName;
  std::string category;
  std::string entryPoint;
  uint32_t kind = 0;
  int32_t interfaceVersion = 0;
  int32_t interfaceSubversion = 0;
  uint32_t reserved = 0;
};

// A value for one declared parameter: a 16.16 slider value, or a colour.
using ParamValue = std::variant<int32_t, velmora::Pixel>;

// The values a host hands to one render. A parameter is named by the index the module declared
// it at (1 for the first; 0 is the layer, which the host provides) or by its declared name; one
// not named keeps the default the module declared. A value of the wrong kind for its parameter,
// or a parameter the module does not declare, is refused (kRefusedCode, message naming it).
struct EffectSettings {
  struct Value {
    int32_t index;     // the declared index; 0: the parameter is named by `name`
    std::string name;  // the declared name
    ParamValue value;
  };
  std::vector<Value> values;  // applied in order: a later value for a parameter wins
  int32_t downsampleXNum = 1;
  uint32_t downsampleXDen = 1;
  int32_t downsampleYNum = 1;
  uint32_t downsampleYDen = 1;
  int32_t quality = 1;

  EffectSettings& Set(int32_t index, ParamValue value) {
    values.push_back({index, "", value});
    return *this;
  }
  EffectSettings& Set(std::string name, ParamValue value) {
    values.push_back({0, std::move(name), value});
    return *this;
  }
};

// A declared parameter's name: its name field up to the first zero, all 32 bytes if it has none.
std::string DeclaredName(const velmora::ParamRecord& param);

// The index (1 for the first) of the parameter declared under `name`, or 0 if none is.
int32_t DeclaredIndex(const std::vector<velmora::ParamRecord>& declared, std::string_view name);

struct RenderOutcome {
  int32_t code = 0;       // the first non-zero result of FrameSetup or Render, else 0
  std::string message;    // OutputRecord.message when the module raised the show-error flag
  RgbaImage glow;         // the output buffer, in the layer's pixel order
  int32_t originX = 0;    // where the layer's origin lies in `glow`
  int32_t originY = 0;
};

// Called from the render's thread with the iteration's progress (done of total).
using ProgressFn = std::function<void(int32_t done, int32_t total)>;

// A loaded module file; unloads on destruction.
class Module {
 public:
  // Loads the file and resolves FilterMain and PluginDataEntryFunction by name.
  // Returns null with a message naming the file and the fault: missing file,
  // not a loadable module, or a missing export.
  static std::unique_ptr<Module> Load(const std::string& path, std::string* error);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  velmora::FilterMainFn filterMain() const { return filterMain_; }
  velmora::PluginDataEntryFn pluginDataEntry() const { return pluginDataEntry_; }

  // The records the module hands to addParam at ParamSetup, in order (the first is parameter 1),
  // learnt once by a host of its own (so that no other host's call log, faults or accounting see
  // them); empty if that setup fails. Thread-safe.
  const std::vector<velmora::ParamRecord>& declaredParams() const;

 private:
  Module() = default;
  void* library_ = nullptr;
  velmora::FilterMainFn filterMain_ = nullptr;
  velmora::PluginDataEntryFn pluginDataEntry_ = nullptr;
  mutable std::once_flag declarationsLearnt_;
  mutable std::vector<velmora::ParamRecord> declared_;
};

class HostState;  // the host services' own state: handles, strings, faults, counters
class GuardedBuffer;  // a pixel buffer with guard bytes around it (HostCall.h)

// One effect instance driven by a host. Register, GlobalSetup, About, ParamSetup and
// GlobalRelease run on one thread; after GlobalSetup, Render may run on many at once.
class Host {
 public:
  explicit Host(const Module& module);
  ~Host();  // runs GlobalRelease if GlobalSetup succeeded and no release followed
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  int32_t Register(std::vector<Registration>* effects);
  int32_t GlobalSetup();
  int32_t About(std::string* text);  // the message as the module wrote it, marks unconverted
  int32_t ParamSetup(std::vector<velmora::ParamRecord>* params);  // the records addParam received
  int32_t GlobalRelease();

  // FrameSetup alone for a layer of this size, its pixels not yet at hand: the output size
  // the module asks for, so that a caller can budget memory before decoding the layer, and
  // where it puts the layer's top-left in that output.
  int32_t FrameSetup(int32_t layerWidth, int32_t layerHeight, const EffectSettings& settings,
                     int32_t* outputWidth, int32_t* outputHeight, int32_t* originX = nullptr,
                     int32_t* originY = nullptr) const;

  // FrameSetup, an output buffer of the size it asked for, the layer (extent the whole
  // image) at the origin it asked for, then Render. Thread-safe after GlobalSetup.
  RenderOutcome Render(const RgbaImage& layer, const EffectSettings& settings,
                       const ProgressFn& progress = {}) const;
  // The same into `outcome`, all of it replaced; the memory its glow held is used again, so that
  // a batch rendering image after image into one outcome takes no fresh pages for it.
  // With `order` Argb the layer's pixels are the host's own bytes, copied in unchanged, and the
  // glow is the output buffer's bytes as they are: no conversion either way. In Bgra each
  // pixel's bytes are reversed on the way in and out.
  void Render(const RgbaImage& layer, const EffectSettings& settings, const ProgressFn& progress,
              RenderOutcome* outcome, PixelOrder order = PixelOrder::Rgba) const;
  // The same from a layer held elsewhere, into memory that `resultMemory` gives: `outcome` gets the
  // glow's size and the origin but no pixels. Without memory the render ends as OutOfMemory.
  void Render(const RgbaView& layer, const EffectSettings& settings, const ProgressFn& progress,
              const ResultMemoryFn& resultMemory, RenderOutcome* outcome,
              PixelOrder order = PixelOrder::Rgba) const;
  // With no copy either way, for a caller that reads its layer and its result once: the layer's
  // pixels are already in the host's own layout (ARGB, rows packed), which the module reads in
  // place (the caller leaves them unchanged until this returns; the host's guard bytes are not
  // around them), and the result is handed over in the host's buffer (`result`) and converted there
  // to `order`, only after a render that succeeded.
  void RenderInPlace(const RgbaImage& argbLayer, const EffectSettings& settings, const ProgressFn& progress,
                     const ResultInPlace& result, RenderOutcome* outcome, PixelOrder order) const;

  // Has the memory that Render (not RenderInPlace) of a layer of this size into an output of this
  // size will ask for made ahead, on a thread of its own (minihost::PrepareBlocks), while the
  // caller still decodes the layer: the host's copy of the layer, the output buffer, the module's
  // working blocks of `moduleBlockSizes` bytes (as it will ask newHandle for them) and the result's
  // pixels, so that the render finds their pages mapped. Only where memory is budgeted
  // (SetRecycledBytesAccount); sizes the render does not ask for stay kept, and nothing changes
  // what the render does or gives.
  void PrepareRender(int32_t layerWidth, int32_t layerHeight, int32_t outputWidth, int32_t outputHeight,
                     const std::vector<uint64_t>& moduleBlockSizes) const;

  // The service state, for tests: strictness reports, handle accounting, fault injection.
  HostState& state() const { return *state_; }

  // ---- One level down, for tests (CallRecords in HostCall.h builds on these) ----
  // FilterMain with these records inside the host's call scope: formatText and copyText
  // know `output`'s message, iterate reports to `progress`.
  int32_t Call(uint32_t command, velmora::InputRecord& input, velmora::OutputRecord& output,
               velmora::ParamRecord** params, velmora::PixelBuffer* outputBuffer,
               const ProgressFn& progress = {}) const;
  // Puts the host's function tables, effectRef and globalData into `input`.
  void WireRecords(velmora::InputRecord& input) const;
  // Runs `body` as the module would run inside a call on `output` (may be null), so that a
  // test can call the host's services directly; iterate reports to `progress`.
  void RunInCall(velmora::OutputRecord* output, const std::function<void()>& body,
                 const ProgressFn& progress = {}) const;
  // The GlobalBlock handle of the last successful GlobalSetup, until GlobalRelease.
  velmora::Handle globalData() const { return globalData_; }
  // The module's declared parameters (Module::declaredParams), which CallRecords start from.
  const std::vector<velmora::ParamRecord>& declaredParams() const;

 private:
  friend class Module;
  struct LearningDeclarations {};
  // The host that learns the module's declarations: it has none to start its own records from.
  Host(const Module& module, LearningDeclarations);
  // FrameSetup, the output buffer, Render, then `deliver` with the output buffer (whatever the
  // render's code; not after a failed frame setup).
  // `layerInPlace`: the layer is packed ARGB rows that the module reads where they are.
  void RenderThen(const RgbaView& layer, bool layerInPlace, const EffectSettings& settings,
                  const ProgressFn& progress, RenderOutcome* into, PixelOrder order,
                  const std::function<void(GuardedBuffer&, RenderOutcome&)>& deliver) const;

  const Module& module_;
  bool learningDeclarations_ = false;
  std::unique_ptr<HostState> state_;
  velmora::Handle globalData_ = nullptr;
};

}  // namespace minihost
