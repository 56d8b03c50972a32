// The host's side of each command: records built as a host builds them, the module
// called inside the host's call scope, and the render path of a real host.
#include <algorithm>
#include <cstring>

#include "HostCall.h"
#include "HostState.h"
#include "MiniHost.h"
#include "PixelRows.h"
#include "Services.h"

namespace minihost {
namespace {

constexpr uint32_t kCommandAbout = static_cast<uint32_t>(velmora::EffectCommand::About);
constexpr uint32_t kCommandGlobalSetup = static_cast<uint32_t>(velmora::EffectCommand::GlobalSetup);
constexpr uint32_t kCommandGlobalRelease = static_cast<uint32_t>(velmora::EffectCommand::GlobalRelease);
constexpr uint32_t kCommandParamSetup = static_cast<uint32_t>(velmora::EffectCommand::ParamSetup);
constexpr uint32_t kCommandFrameSetup = static_cast<uint32_t>(velmora::EffectCommand::FrameSetup);
constexpr uint32_t kCommandRender = static_cast<uint32_t>(velmora::EffectCommand::Render);

constexpr size_t kBytesPerPixel = 4;
// A new output buffer holds this, not zeros: the module must clear it itself.
constexpr uint8_t kFreshOutputByte = 0xCD;

// The message as far as its terminating zero, never past the field.
std::string MessageText(const velmora::OutputRecord& output) {
  const void* end = std::memchr(output.message, '\0', sizeof output.message);
  const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - output.message)
                                       : sizeof output.message;
  return std::string(output.message, length);
}

// Calls body(y) for every row of a height-row image, in bands on the pool.
template <typename RowFn>
void ForEachRow(int32_t width, int32_t height, const RowFn& body) {
  // A band converts at least 64 Ki pixels: far more work than handing it out costs.
  constexpr int64_t kBandPixels = int64_t{1} << 16;
  if (width <= 0 || height <= 0) return;
  detail::ForEachPiece(height, detail::UnitsPerPiece(width, kBandPixels), [&](int64_t first, int64_t end) {
    for (int64_t y = first; y < end; ++y) body(static_cast<int32_t>(y));
  });
}

// Straight RGBA bytes to the host's alpha, red, green, blue, and back.
void RgbaToArgb(const RgbaImage& image, GuardedBuffer& buffer) {
  ForEachRow(image.width, image.height, [&](int32_t y) {
    const uint8_t* from = image.pixels.data() + kBytesPerPixel * static_cast<size_t>(y) * static_cast<size_t>(image.width);
    uint8_t* to = buffer.row(y);
    for (int32_t x = 0; x < image.width; ++x, from += 4, to += 4) {
      to[0] = from[3];
      to[1] = from[0];
      to[2] = from[1];
      to[3] = from[2];
    }
  });
}

// Into `image`, whose pixel memory is reused when it is large enough (and not cleared first:
// every byte is written).
void ArgbToRgba(const GuardedBuffer& buffer, RgbaImage* image) {
  image->width = buffer.buffer().width;
  image->height = buffer.buffer().height;
  image->pixels.resize(kBytesPerPixel * static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
  ForEachRow(image->width, image->height, [&](int32_t y) {
    const uint8_t* from = buffer.row(y);
    uint8_t* to = image->pixels.data() + kBytesPerPixel * static_cast<size_t>(y) * static_cast<size_t>(image->width);
    for (int32_t x = 0; x < image->width; ++x, from += 4, to += 4) {
      to[0] = from[1];
      to[1] = from[2];
      to[2] = from[3];
      to[3] = from[0];
    }
  });
}

// CallRecords start from the declared defaults; only what the settings give replaces them.
void ApplySettings(const EffectSettings& settings, CallRecords& records) {
  if (settings.colour) records.colour.u.colour.colour = *settings.colour;
  if (settings.blur) records.blur.u.slider.value = *settings.blur;
  if (settings.intensity) records.intensity.u.slider.value = *settings.intensity;
  records.input.quality = settings.quality;
  records.input.downsampleXNum = settings.downsampleXNum;
  records.input.downsampleXDen = settings.downsampleXDen;
  records.input.downsampleYNum = settings.downsampleYNum;
  records.input.downsampleYDen = settings.downsampleYDen;
}

void Fail(RenderOutcome& outcome, int32_t code, const velmora::OutputRecord& output) {
  outcome.code = code;
  if ((output.flags & velmora::kFlagShowErrorMessage) != 0) outcome.message = MessageText(output);
}

}  // namespace

Host::Host(const Module& module) : module_(module), state_(std::make_unique<HostState>()) {}

Host::Host(const Module& module, LearningDefaults) : Host(module) { learningDefaults_ = true; }

const DeclaredDefaults& Host::declaredDefaults() const {
  static const DeclaredDefaults kNone{};
  return learningDefaults_ ? kNone : module_.declaredDefaults();
}

const DeclaredDefaults& Module::declaredDefaults() const {
  std::call_once(defaultsLearnt_, [this] {
    Host learner(*this, Host::LearningDefaults{});
    std::vector<velmora::ParamRecord> params;
    if (learner.GlobalSetup() != velmora::Success || learner.ParamSetup(&params) != velmora::Success) return;
    if (params.size() < 3 || params[0].type != velmora::kParamColour || params[1].type != velmora::kParamFixedSlider ||
        params[2].type != velmora::kParamFixedSlider) {
      return;
    }
    defaults_.colour = params[0].u.colour.defaultColour;
    defaults_.blur = params[1].u.slider.defaultValue;
    defaults_.intensity = params[2].u.slider.defaultValue;
  });
  return defaults_;
}

Host::~Host() {
  if (globalData_ != nullptr) GlobalRelease();
}

int32_t Host::Call(uint32_t command, velmora::InputRecord& input, velmora::OutputRecord& output,
                   velmora::ParamRecord** params, velmora::PixelBuffer* outputBuffer,
                   const ProgressFn& progress) const {
  const detail::ScopedCall scope({state_.get(), &output, &progress});
  return module_.filterMain()(command, &input, &output, params, outputBuffer, nullptr);
}

void Host::WireRecords(velmora::InputRecord& input) const {
  input.callbacks = detail::CallbackTable();
  input.utilities = detail::UtilityTablePointer();
  input.effectRef = state_->effectRef();
  input.globalData = globalData_;
}

void Host::RunInCall(velmora::OutputRecord* output, const std::function<void()>& body,
                     const ProgressFn& progress) const {
  const detail::ScopedCall scope({state_.get(), output, &progress});
  body();
}

int32_t Host::Register(std::vector<Registration>* effects) {
  effects->clear();
  detail::RegistrationSink sink{state_.get(), effects};
  const detail::ScopedCall scope({state_.get(), nullptr, nullptr});
  return module_.pluginDataEntry()(&sink, detail::RegistrationCallback());
}

int32_t Host::GlobalSetup() {
  if (globalData_ != nullptr) return velmora::Success;
  CallRecords records(*this);
  const int32_t code = records.Call(kCommandGlobalSetup);
  if (code != velmora::Success) return code;
  if (records.output.globalData == nullptr || records.input.globalData != records.output.globalData) {
    state_->RecordViolation("GlobalSetup: globalData differs between the InputRecord and the OutputRecord");
  }
  globalData_ = records.output.globalData;
  return code;
}

int32_t Host::About(std::string* text) {
  CallRecords records(*this);
  const int32_t code = records.Call(kCommandAbout);
  *text = MessageText(records.output);
  return code;
}

int32_t Host::ParamSetup(std::vector<velmora::ParamRecord>* params) {
  state_->ClearAddedParams();
  CallRecords records(*this);
  const int32_t code = records.Call(kCommandParamSetup);
  *params = state_->addedParams();
  return code;
}

int32_t Host::GlobalRelease() {
  CallRecords records(*this);
  records.output.globalData = globalData_;
  const int32_t code = records.Call(kCommandGlobalRelease);
  if (records.input.globalData != nullptr || records.output.globalData != nullptr) {
    state_->RecordViolation("GlobalRelease: globalData left set");
  }
  globalData_ = nullptr;
  return code;
}

int32_t Host::FrameSetup(int32_t layerWidth, int32_t layerHeight, const EffectSettings& settings,
                         int32_t* outputWidth, int32_t* outputHeight) const {
  CallRecords records(*this);
  records.output.globalData = globalData_;
  // A layer of this size without pixels: frame setup reads the layer's size, never its data.
  velmora::PixelBuffer& layer = records.layer.u.layer;
  layer.width = layerWidth;
  layer.height = layerHeight;
  layer.extent.right = layerWidth;
  layer.extent.bottom = layerHeight;
  ApplySettings(settings, records);
  const int32_t code = records.Call(kCommandFrameSetup);
  *outputWidth = records.output.width;
  *outputHeight = records.output.height;
  return code;
}

RenderOutcome Host::Render(const RgbaImage& layer, const EffectSettings& settings, const ProgressFn& progress) const {
  RenderOutcome outcome;
  Render(layer, settings, progress, &outcome);
  return outcome;
}

void Host::Render(const RgbaImage& layer, const EffectSettings& settings, const ProgressFn& progress,
                  RenderOutcome* into) const {
  // The last result's memory, for this one: of the same size it is neither freed nor cleared.
  std::vector<uint8_t> memory = std::move(into->glow.pixels);
  *into = RenderOutcome{};
  RenderOutcome& outcome = *into;
  if (layer.width < 0 || layer.height < 0 ||
      layer.pixels.size() != kBytesPerPixel * static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height)) {
    outcome.code = kRefusedCode;
    outcome.message = "the layer's pixels do not match its size";
    return;
  }
  CallRecords records(*this);
  records.output.globalData = globalData_;
  records.SetLayer(layer.width, layer.height);
  RgbaToArgb(layer, records.layerPixels);
  ApplySettings(settings, records);

  int32_t code = records.Call(kCommandFrameSetup);
  if (code != velmora::Success) {
    Fail(outcome, code, records.output);
    return;
  }
  const int32_t width = records.output.width;
  const int32_t height = records.output.height;
  if (width < 0 || height < 0) {
    state_->RecordViolation("FrameSetup: asked for a " + std::to_string(width) + " x " + std::to_string(height) +
                            " output");
    outcome.code = kRefusedCode;
    return;
  }
  if (kBytesPerPixel * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > state_->allocationLimit()) {
    outcome.code = velmora::OutOfMemory;
    outcome.message = "the host has no memory for a " + std::to_string(width) + " x " + std::to_string(height) +
                      " output buffer";
    return;
  }
  GuardedBuffer output(width, height, 0, kFreshOutputByte);
  records.input.outputOriginX = records.output.originX;
  records.input.outputOriginY = records.output.originY;
  code = records.Call(kCommandRender, &output.buffer(), progress);
  if (!output.GuardsIntact()) state_->RecordViolation("Render: wrote outside the output buffer");
  if (!records.layerPixels.GuardsIntact()) state_->RecordViolation("Render: wrote outside the layer buffer");
  if (code != velmora::Success) Fail(outcome, code, records.output);
  outcome.glow.pixels = std::move(memory);
  ArgbToRgba(output, &outcome.glow);
  outcome.originX = records.output.originX;
  outcome.originY = records.output.originY;
}

}  // namespace minihost
