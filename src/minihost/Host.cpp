// The host's side of each command: records built as a host builds them, the module
// called inside the host's call scope, and the render path of a real host.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <variant>

#include "BlockRecycler.h"
#include "HostCall.h"
#include "HostState.h"
#include "MiniHost.h"
#include "PixelRows.h"
#include "Services.h"
#include "WorkerPool.h"

namespace minihost {
namespace {

constexpr uint32_t kCommandAbout = static_cast<uint32_t>(velmora::EffectCommand::About);
constexpr uint32_t kCommandGlobalSetup = static_cast<uint32_t>(velmora::EffectCommand::GlobalSetup);
constexpr uint32_t kCommandGlobalRelease = static_cast<uint32_t>(velmora::EffectCommand::GlobalRelease);
constexpr uint32_t kCommandParamSetup = static_cast<uint32_t>(velmora::EffectCommand::ParamSetup);
constexpr uint32_t kCommandFrameSetup = static_cast<uint32_t>(velmora::EffectCommand::FrameSetup);
constexpr uint32_t kCommandRender = static_cast<uint32_t>(velmora::EffectCommand::Render);

// A new output buffer holds this, not zeros: the module must clear it itself. (A recycled one holds
// an earlier buffer's bytes instead, which are no more this output's than these.)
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
  if (width <= 0 || height <= 0) return;
  ForEachRowBand(height, width, [&](int64_t first, int64_t end) {
    for (int64_t y = first; y < end; ++y) body(static_cast<int32_t>(y));
  });
}

// One pixel read as a little-endian 32-bit word: RGBA bytes are A << 24 | B << 16 | G << 8 | R, the
// same pixel's ARGB bytes B << 24 | G << 16 | R << 8 | A (the word rotated left by 8 bits) and its
// BGRA bytes A << 24 | R << 16 | G << 8 | B (the ARGB word's bytes reversed). Words, not bytes, so
// that the compiler turns the loop into shifts or shuffles of whole vectors.
template <typename WordFn>
void MoveWords(const uint8_t* from, uint8_t* to, size_t count, const WordFn& turn) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t word;
    std::memcpy(&word, from + kBytesPerPixel * i, sizeof word);
    word = turn(word);
    std::memcpy(to + kBytesPerPixel * i, &word, sizeof word);
  }
}

// `count` packed pixels between the host's ARGB and `order`, either way, or copied as they are
// when `order` is the host's own.
void MovePixels(const uint8_t* from, uint8_t* to, size_t count, PixelOrder order, bool toArgb) {
  switch (order) {
    case PixelOrder::Argb:
      std::memcpy(to, from, kBytesPerPixel * count);
      return;
    case PixelOrder::Bgra:
      MoveWords(from, to, count, [](uint32_t w) {
        return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
      });
      return;
    case PixelOrder::Rgba:
      if (toArgb) {
        MoveWords(from, to, count, [](uint32_t w) { return (w << 8) | (w >> 24); });
      } else {
        MoveWords(from, to, count, [](uint32_t w) { return (w >> 8) | (w << 24); });
      }
      return;
  }
}

// The layer's pixels into the host's buffer, whose every pixel this writes.
void LayerIntoHost(const RgbaView& image, PixelOrder order, GuardedBuffer& buffer) {
  constexpr ptrdiff_t kPacked = static_cast<ptrdiff_t>(kBytesPerPixel);
  ForEachRow(image.width, image.height, [&](int32_t y) {
    const uint8_t* from = image.data + static_cast<ptrdiff_t>(y) * image.rowBytes;
    uint8_t* to = buffer.row(y);
    if (image.pixelBytes == kPacked) {
      MovePixels(from, to, static_cast<size_t>(image.width), order, true);
      return;
    }
    // Pixels spaced apart in the caller's memory: one at a time.
    for (int32_t x = 0; x < image.width; ++x, from += image.pixelBytes, to += kBytesPerPixel) {
      MovePixels(from, to, 1, order, true);
    }
  });
}

// The output buffer into `pixels`, rows packed (not cleared first: every byte is written).
void OutputFromHost(const GuardedBuffer& buffer, PixelOrder order, uint8_t* pixels) {
  const int32_t width = buffer.buffer().width;
  ForEachRow(width, buffer.buffer().height, [&](int32_t y) {
    uint8_t* to = pixels + kBytesPerPixel * static_cast<size_t>(y) * static_cast<size_t>(width);
    MovePixels(buffer.row(y), to, static_cast<size_t>(width), order, false);
  });
}

// The output buffer handed over a band of rows at a time, each band converted to `order` where it
// is right after `band` has had it, while its rows are still in the cache.
void HandOverInPlace(GuardedBuffer& buffer, PixelOrder order, const ResultInPlace& result) {
  const int32_t width = buffer.buffer().width;
  ForEachRowBand(buffer.buffer().height, width, [&](int64_t first, int64_t end) {
    if (result.band) result.band(buffer.row(0), width, static_cast<int32_t>(first), static_cast<int32_t>(end));
    ConvertPixels(buffer.row(static_cast<int32_t>(first)), static_cast<size_t>(width) * static_cast<size_t>(end - first),
                  PixelOrder::Argb, order);
  });
}

// The caller's packed ARGB rows as the layer's buffer, in place of a copy of the host's.
void LayerInPlace(const RgbaView& layer, CallRecords& records) {
  records.SetLayer(0, 0, GuardedBuffer::Unfilled{});
  velmora::PixelBuffer& buffer = records.layer.u.layer;
  // The module reads the layer and never writes it.
  buffer.data = const_cast<uint8_t*>(layer.data);
  buffer.rowBytes = static_cast<int32_t>(layer.rowBytes);
  buffer.width = layer.width;
  buffer.height = layer.height;
  buffer.extent.right = layer.width;
  buffer.extent.bottom = layer.height;
}

// The record a setting names, or null with the reason.
velmora::ParamRecord* SettingRecord(const EffectSettings::Value& setting, CallRecords& records, std::string* error) {
  if (setting.index != 0 || setting.name.empty()) {
    if (setting.index < 1 || static_cast<size_t>(setting.index) > records.declared.size()) {
      *error = "the module declares no parameter " + std::to_string(setting.index);
      return nullptr;
    }
    return &records.param(setting.index);
  }
  const int32_t index = DeclaredIndex(records.host.declaredParams(), setting.name);
  if (index == 0) {
    *error = "the module declares no parameter named " + setting.name;
    return nullptr;
  }
  return &records.param(index);
}

// CallRecords start from the declared defaults; only what the settings give replaces them.
// False with the reason when a setting names no declared parameter or has the wrong kind of value.
bool ApplySettings(const EffectSettings& settings, CallRecords& records, std::string* error) {
  for (const EffectSettings::Value& setting : settings.values) {
    velmora::ParamRecord* record = SettingRecord(setting, records, error);
    if (record == nullptr) return false;
    if (record->type == velmora::kParamFixedSlider && std::holds_alternative<int32_t>(setting.value)) {
      record->u.slider.value = std::get<int32_t>(setting.value);
    } else if (record->type == velmora::kParamColour && std::holds_alternative<velmora::Pixel>(setting.value)) {
      record->u.colour.colour = std::get<velmora::Pixel>(setting.value);
    } else {
      *error = "parameter " + std::to_string(record - records.declared.data() + 1) + " (type " +
               std::to_string(record->type) + ") cannot take a " +
               (std::holds_alternative<int32_t>(setting.value) ? "number" : "colour");
      return false;
    }
  }
  records.input.quality = settings.quality;
  records.input.downsampleXNum = settings.downsampleXNum;
  records.input.downsampleXDen = settings.downsampleXDen;
  records.input.downsampleYNum = settings.downsampleYNum;
  records.input.downsampleYDen = settings.downsampleYDen;
  return true;
}

void Fail(RenderOutcome& outcome, int32_t code, const velmora::OutputRecord& output) {
  outcome.code = code;
  if ((output.flags & velmora::kFlagShowErrorMessage) != 0) outcome.message = MessageText(output);
}

}  // namespace

void ConvertPixels(uint8_t* pixels, size_t count, PixelOrder from, PixelOrder to) {
  if (from == to) return;
  // Through the host's ARGB, in place: one move where either side is ARGB, two between the others.
  if (from != PixelOrder::Argb) MovePixels(pixels, pixels, count, from, true);
  if (to != PixelOrder::Argb) MovePixels(pixels, pixels, count, to, false);
}

void CopyPixels(const uint8_t* from, uint8_t* to, size_t count, PixelOrder fromOrder, PixelOrder toOrder) {
  // No pixels may come with no memory at all, which memcpy may not be handed.
  if (count == 0) return;
  if (fromOrder == toOrder) {
    std::memcpy(to, from, kBytesPerPixel * count);
    return;
  }
  if (fromOrder == PixelOrder::Argb) {
    MovePixels(from, to, count, toOrder, false);
    return;
  }
  MovePixels(from, to, count, fromOrder, true);
  if (toOrder != PixelOrder::Argb) MovePixels(to, to, count, toOrder, false);
}

Host::Host(const Module& module) : module_(module), state_(std::make_unique<HostState>()) {}

Host::Host(const Module& module, LearningDeclarations) : Host(module) { learningDeclarations_ = true; }

const std::vector<velmora::ParamRecord>& Host::declaredParams() const {
  static const std::vector<velmora::ParamRecord> kNone;
  return learningDeclarations_ ? kNone : module_.declaredParams();
}

const std::vector<velmora::ParamRecord>& Module::declaredParams() const {
  std::call_once(declarationsLearnt_, [this] {
    Host learner(*this, Host::LearningDeclarations{});
    std::vector<velmora::ParamRecord> params;
    if (learner.GlobalSetup() != velmora::Success || learner.ParamSetup(&params) != velmora::Success) return;
    declared_ = std::move(params);
  });
  return declared_;
}

std::string DeclaredName(const velmora::ParamRecord& param) {
  const char* end = std::find(std::begin(param.name), std::end(param.name), '\0');
  return std::string(std::begin(param.name), end);
}

int32_t DeclaredIndex(const std::vector<velmora::ParamRecord>& declared, std::string_view name) {
  for (size_t i = 0; i < declared.size(); ++i) {
    if (DeclaredName(declared[i]) == name) return static_cast<int32_t>(i + 1);
  }
  return 0;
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
                         int32_t* outputWidth, int32_t* outputHeight, int32_t* originX, int32_t* originY) const {
  CallRecords records(*this);
  records.output.globalData = globalData_;
  // A layer of this size without pixels: frame setup reads the layer's size, never its data.
  velmora::PixelBuffer& layer = records.layer.u.layer;
  layer.width = layerWidth;
  layer.height = layerHeight;
  layer.extent.right = layerWidth;
  layer.extent.bottom = layerHeight;
  std::string refusal;
  if (!ApplySettings(settings, records, &refusal)) return kRefusedCode;
  const int32_t code = records.Call(kCommandFrameSetup);
  *outputWidth = records.output.width;
  *outputHeight = records.output.height;
  if (originX != nullptr) *originX = records.output.originX;
  if (originY != nullptr) *originY = records.output.originY;
  return code;
}

void Host::PrepareRender(int32_t layerWidth, int32_t layerHeight, int32_t outputWidth, int32_t outputHeight,
                         const std::vector<uint64_t>& moduleBlockSizes) const {
  // In the order the render takes them, so that what is needed first is ready first.
  std::vector<size_t> blocks{GuardedBuffer::PackedBlockBytes(layerWidth, layerHeight),
                             GuardedBuffer::PackedBlockBytes(outputWidth, outputHeight)};
  for (uint64_t size : moduleBlockSizes) blocks.push_back(HostState::HandleBlockBytes(size));
  const size_t result = GuardedBuffer::PackedBlockBytes(outputWidth, outputHeight) - 2 * GuardedBuffer::kGuardBytes;
  PrepareBlocks(blocks, {result});
}

RenderOutcome Host::Render(const RgbaImage& layer, const EffectSettings& settings, const ProgressFn& progress) const {
  RenderOutcome outcome;
  Render(layer, settings, progress, &outcome);
  return outcome;
}

void Host::Render(const RgbaImage& layer, const EffectSettings& settings, const ProgressFn& progress,
                  RenderOutcome* into, PixelOrder order) const {
  // The last result's memory, for this one: of the same size it is neither freed nor cleared.
  std::vector<uint8_t> memory = std::move(into->glow.pixels);
  *into = RenderOutcome{};
  if (layer.width < 0 || layer.height < 0 ||
      layer.pixels.size() != kBytesPerPixel * static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height)) {
    into->code = kRefusedCode;
    into->message = "the layer's pixels do not match its size";
    return;
  }
  const RgbaView view{layer.pixels.data(), layer.width, layer.height,
                      static_cast<ptrdiff_t>(kBytesPerPixel) * layer.width, static_cast<ptrdiff_t>(kBytesPerPixel)};
  bool resultTaken = false;  // a render that ends before its result keeps no pixels
  Render(view, settings, progress, [&](int32_t width, int32_t height) {
    const size_t bytes = kBytesPerPixel * static_cast<size_t>(width) * static_cast<size_t>(height);
    // Every byte is written: memory of another size goes to be kept, and kept memory of this size
    // (an earlier frame's result) serves unwritten.
    if (memory.size() != bytes) {
      KeepBytes(std::move(memory));
      memory = TakeBytes(bytes);
    }
    resultTaken = true;
    return memory.data();
  }, into, order);
  if (resultTaken) into->glow.pixels = std::move(memory);
}

void Host::Render(const RgbaView& layer, const EffectSettings& settings, const ProgressFn& progress,
                  const ResultMemoryFn& resultMemory, RenderOutcome* into, PixelOrder order) const {
  RenderThen(layer, false, settings, progress, into, order, [&](GuardedBuffer& output, RenderOutcome& outcome) {
    const int32_t width = output.buffer().width;
    const int32_t height = output.buffer().height;
    uint8_t* pixels = resultMemory(width, height);
    if (pixels == nullptr) {
      outcome.code = velmora::OutOfMemory;
      outcome.message = "the host has no memory for the " + std::to_string(width) + " x " + std::to_string(height) +
                        " result";
      return;
    }
    OutputFromHost(output, order, pixels);
  });
}

void Host::RenderInPlace(const RgbaImage& argbLayer, const EffectSettings& settings, const ProgressFn& progress,
                         const ResultInPlace& result, RenderOutcome* into, PixelOrder order) const {
  if (argbLayer.width < 0 || argbLayer.height < 0 ||
      argbLayer.pixels.size() !=
          kBytesPerPixel * static_cast<size_t>(argbLayer.width) * static_cast<size_t>(argbLayer.height)) {
    *into = RenderOutcome{};
    into->code = kRefusedCode;
    into->message = "the layer's pixels do not match its size";
    return;
  }
  const RgbaView view{argbLayer.pixels.data(), argbLayer.width, argbLayer.height,
                      static_cast<ptrdiff_t>(kBytesPerPixel) * argbLayer.width};
  RenderThen(view, true, settings, progress, into, order, [&](GuardedBuffer& output, RenderOutcome& outcome) {
    if (outcome.code != velmora::Success) return;
    HandOverInPlace(output, order, result);
    result.whole(output.row(0), output.buffer().width, output.buffer().height);
  });
}

void Host::RenderThen(const RgbaView& layer, bool layerInPlace, const EffectSettings& settings,
                      const ProgressFn& progress, RenderOutcome* into, PixelOrder order,
                      const std::function<void(GuardedBuffer&, RenderOutcome&)>& deliver) const {
  *into = RenderOutcome{};
  RenderOutcome& outcome = *into;
  if (layer.width < 0 || layer.height < 0) {
    outcome.code = kRefusedCode;
    outcome.message = "the layer's pixels do not match its size";
    return;
  }
  CallRecords records(*this);
  records.output.globalData = globalData_;
  if (layerInPlace) {
    LayerInPlace(layer, records);
  } else {
    records.SetLayer(layer.width, layer.height, GuardedBuffer::Unfilled{});
  }
  if (!ApplySettings(settings, records, &outcome.message)) {
    outcome.code = kRefusedCode;
    return;
  }
  if (!layerInPlace) LayerIntoHost(layer, order, records.layerPixels);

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
  GuardedBuffer output(width, height, GuardedBuffer::FilledWhenNew{kFreshOutputByte});
  records.input.outputOriginX = records.output.originX;
  records.input.outputOriginY = records.output.originY;
  code = records.Call(kCommandRender, &output.buffer(), progress);
  if (!output.GuardsIntact()) state_->RecordViolation("Render: wrote outside the output buffer");
  if (!records.layerPixels.GuardsIntact()) state_->RecordViolation("Render: wrote outside the layer buffer");
  if (code != velmora::Success) Fail(outcome, code, records.output);
  outcome.glow.width = width;
  outcome.glow.height = height;
  outcome.originX = records.output.originX;
  outcome.originY = records.output.originY;
  deliver(output, outcome);
}

}  // namespace minihost
