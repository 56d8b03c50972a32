// The render tests' rig: the module loaded once and set up by a stand-in host, the
// host's accounting checked after every test (no violation, no handle left live),
// and small helpers that paint layers, read output buffers as pixels and build the
// buffers the reference expects.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "HostCall.h"
#include "HostState.h"
#include "MiniHost.h"
#include "OpenEffect.h"
#include "reference/ReferenceGlow.h"

namespace render_test {

using Argb = std::array<uint8_t, 4>;  // one pixel in the host's byte order: alpha, red, green, blue

inline constexpr uint32_t kFrameSetup = static_cast<uint32_t>(velmora::EffectCommand::FrameSetup);
inline constexpr uint32_t kRender = static_cast<uint32_t>(velmora::EffectCommand::Render);
inline constexpr int32_t kPixel = 1 << 16;  // 1.0 in 16.16: Blur values in pixels, Intensity in percent
inline constexpr const char* kOutOfMemoryText = "Not enough memory to create blur for Lithara Layer Effect.";

class RenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    effect_ = minihost::OpenEffect(OG_MODULE_PATH, &error);
    ASSERT_NE(effect_, nullptr) << error;
    effect_->host->state().KeepCallLog(true);  // the tests read the host calls
  }
  static void TearDownTestSuite() { effect_.reset(); }
  void SetUp() override {
    ASSERT_NE(effect_, nullptr);
    state().ClearFaults();
    state().ClearCalls();
    state().ClearViolations();
    handlesBefore_ = state().liveHandles();  // the global block's
  }
  void TearDown() override {
    state().ClearFaults();
    EXPECT_EQ(state().liveHandles(), handlesBefore_) << "the render left handles live";
    for (const std::string& violation : state().violations()) ADD_FAILURE() << "host: " << violation;
  }

  static minihost::Host& host() { return *effect_->host; }
  static minihost::HostState& state() { return effect_->host->state(); }

 private:
  inline static std::unique_ptr<minihost::OpenedEffect> effect_;
  size_t handlesBefore_ = 0;
};

// Names parameterised cases after their `name` field, its words run together ("past the right
// edge" becomes PastTheRightEdge), so that the test list says what each case is.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name;
    bool wordStart = true;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
      const char ch = *p;
      const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
      if (!alnum) {
        wordStart = true;
        continue;
      }
      name += wordStart && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
      wordStart = false;
    }
    return name;
  }
};

// A reproducible byte for channel `c` of pixel (x, y) under `seed`: every pixel of a painted layer
// differs from its neighbours, so a misplaced copy shows.
inline uint8_t PatternByte(uint32_t seed, int32_t x, int32_t y, int32_t c) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du ^
               static_cast<uint32_t>(c) * 0x27D4EB2Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<uint8_t>(h);
}

// Gives params[0] a W × H layer of pattern pixels (rowBytes 0: packed).
inline void PaintLayer(minihost::CallRecords& call, int32_t width, int32_t height, uint32_t seed,
                       int32_t rowBytes = 0) {
  call.SetLayer(width, height, rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < 4; ++c) call.layerPixels.pixel(x, y)[c] = PatternByte(seed, x, y, c);
    }
  }
}

inline std::vector<Argb> Pixels(const minihost::GuardedBuffer& buffer) {
  std::vector<Argb> pixels;
  for (int32_t y = 0; y < buffer.buffer().height; ++y) {
    for (int32_t x = 0; x < buffer.buffer().width; ++x) {
      const uint8_t* p = buffer.pixel(x, y);
      pixels.push_back({p[0], p[1], p[2], p[3]});
    }
  }
  return pixels;
}

inline std::vector<uint8_t> Alphas(const std::vector<Argb>& pixels) {
  std::vector<uint8_t> alphas;
  for (const Argb& p : pixels) alphas.push_back(p[0]);
  return alphas;
}

// The pixels with their alpha replaced; the colour bytes kept.
inline std::vector<Argb> WithAlphas(std::vector<Argb> pixels, const std::vector<uint8_t>& alphas) {
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i][0] = alphas[i];
  return pixels;
}

// Every pixel the glow colour's red, green and blue with the given alpha.
inline std::vector<Argb> Coloured(const std::vector<uint8_t>& alphas, const velmora::Pixel& colour) {
  std::vector<Argb> pixels;
  for (uint8_t a : alphas) pixels.push_back({a, colour.red, colour.green, colour.blue});
  return pixels;
}

// A buffer shaped like `like` (size, rowBytes, padding bytes) holding `pixels`: compare Snapshot()s
// to see every byte, padding included.
inline minihost::GuardedBuffer BufferHolding(const minihost::GuardedBuffer& like, const std::vector<Argb>& pixels) {
  const velmora::PixelBuffer& shape = like.buffer();
  minihost::GuardedBuffer buffer(shape.width, shape.height, shape.rowBytes);
  for (int32_t y = 0; y < shape.height; ++y) {
    for (int32_t x = 0; x < shape.width; ++x) {
      const Argb& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(shape.width) + static_cast<size_t>(x)];
      std::copy(p.begin(), p.end(), buffer.pixel(x, y));
    }
  }
  return buffer;
}

inline render_reference::Scale ScaleOf(const velmora::InputRecord& input) {
  return {input.downsampleXNum, input.downsampleXDen, input.downsampleYNum, input.downsampleYDen};
}

// The W × H output as the host's fill and copy leave it: transparent black with the layer's
// extent at the origin in the InputRecord.
inline std::vector<Argb> PlacedLayer(minihost::CallRecords& call, int32_t width, int32_t height) {
  const velmora::PixelBuffer& layer = call.layer.u.layer;
  const velmora::HostRect& e = layer.extent;
  return render_reference::Placed(Pixels(call.layerPixels), layer.width, {e.left, e.top, e.right, e.bottom},
                                  call.input.outputOriginX, call.input.outputOriginY, width, height);
}

// The glow alpha the reference makes of the placed layer, with the call's Blur, Intensity and scale.
inline std::vector<uint8_t> ReferenceGlowAlpha(minihost::CallRecords& call, int32_t width, int32_t height) {
  return render_reference::GlowAlpha(Alphas(PlacedLayer(call, width, height)), width, height,
                                     call.param("Blur").u.slider.value, call.param("Intensity").u.slider.value, ScaleOf(call.input));
}

// What one frame hands the module besides its layer: the three parameters' values and the
// InputRecord's render scale and quality.
struct FrameSettings {
  int32_t blur = 0;       // 16.16 full-resolution pixels, raw
  int32_t intensity = 0;  // 16.16 percent, raw
  render_reference::Scale scale{1, 1, 1, 1};
  int32_t quality = 1;
  velmora::Pixel colour{};
};

// Random frame settings as the suites that render many frames draw them: Blur 0, 50, near the
// smallest radius or anywhere; Intensities at the ends, around the common values or anywhere;
// the render scales hosts use, unequal axes and an enlargement among them; any quality and colour.
inline FrameSettings RandomFrameSettings(std::mt19937& random) {
  static const render_reference::Scale kScales[] = {{1, 1, 1, 1}, {1, 2, 1, 2}, {1, 1, 1, 2}, {1, 3, 1, 3}, {2, 3, 1, 4},
                                                    {1, 4, 1, 4}, {3, 4, 3, 5}, {2, 2, 4, 4}, {2, 1, 3, 2}};
  static const int32_t kIntensities[] = {0, 327680, 6553600, 39321600, 1, 65535, 19660800};
  std::uniform_int_distribution<int> pick(0, 99);
  FrameSettings s;
  const int blurKind = pick(random);
  if (blurKind < 10) {
    s.blur = 0;
  } else if (blurKind < 20) {
    s.blur = 50 * kPixel;
  } else if (blurKind < 40) {
    s.blur = std::uniform_int_distribution<int32_t>(0, 4 * kPixel)(random);  // radii 2 to 4, near the floor
  } else {
    s.blur = std::uniform_int_distribution<int32_t>(1, 50 * kPixel)(random);
  }
  s.intensity = pick(random) < 40 ? kIntensities[pick(random) % 7]
                                  : std::uniform_int_distribution<int32_t>(0, 600 * kPixel)(random);
  s.scale = kScales[static_cast<size_t>(pick(random)) % (sizeof(kScales) / sizeof(kScales[0]))];
  s.quality = pick(random) % 3;
  const uint32_t argb = std::uniform_int_distribution<uint32_t>()(random);
  s.colour = {static_cast<uint8_t>(argb >> 24), static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
              static_cast<uint8_t>(argb)};
  return s;
}

inline std::string Describe(const FrameSettings& s) {
  return "blur " + std::to_string(s.blur) + " intensity " + std::to_string(s.intensity) + " scale " +
         std::to_string(s.scale.xNum) + "/" + std::to_string(s.scale.xDen) + " x " + std::to_string(s.scale.yNum) +
         "/" + std::to_string(s.scale.yDen) + " quality " + std::to_string(s.quality);
}

// The settings as Host::Render takes them.
inline minihost::EffectSettings ToEffectSettings(const FrameSettings& s) {
  minihost::EffectSettings settings;
  settings.Set("Color", s.colour);
  settings.Set("Blur", s.blur);
  settings.Set("Intensity", s.intensity);
  settings.downsampleXNum = s.scale.xNum;
  settings.downsampleXDen = s.scale.xDen;
  settings.downsampleYNum = s.scale.yNum;
  settings.downsampleYDen = s.scale.yDen;
  settings.quality = s.quality;
  return settings;
}

// The settings written into a call's parameter records and InputRecord.
inline void ApplySettings(const FrameSettings& s, minihost::CallRecords& call) {
  call.param("Color").u.colour.colour = s.colour;
  call.param("Blur").u.slider.value = s.blur;
  call.param("Intensity").u.slider.value = s.intensity;
  call.input.quality = s.quality;
  call.input.downsampleXNum = s.scale.xNum;
  call.input.downsampleXDen = s.scale.xDen;
  call.input.downsampleYNum = s.scale.yNum;
  call.input.downsampleYDen = s.scale.yDen;
}

// Points a call's InputRecord at a copy of the host's utility table whose newHandle and
// disposeHandle note the sizes asked for and the handles given and disposed, in order, and then
// do what the host does; lockHandle answers null for the `nullLockAt`-th lock (0: never), as a
// host may that has no address to give. One recorder at a time, on the test's thread.
class HandleRecorder {
 public:
  explicit HandleRecorder(velmora::InputRecord& input, int32_t nullLockAt = 0)
      : host_(input.utilities), table_(*input.utilities), nullLockAt_(nullLockAt) {
    current_ = this;
    table_.newHandle = [](uint64_t size) {
      const velmora::Handle handle = current_->host_->newHandle(size);
      current_->sizes.push_back(size);
      if (handle != nullptr) current_->taken.push_back(handle);
      return handle;
    };
    table_.lockHandle = [](velmora::Handle handle) -> void* {
      if (++current_->locks_ == current_->nullLockAt_) return nullptr;
      return current_->host_->lockHandle(handle);
    };
    table_.disposeHandle = [](velmora::Handle handle) {
      current_->disposed.push_back(handle);
      current_->host_->disposeHandle(handle);
    };
    input.utilities = &table_;
  }
  ~HandleRecorder() { current_ = nullptr; }
  HandleRecorder(const HandleRecorder&) = delete;
  HandleRecorder& operator=(const HandleRecorder&) = delete;

  std::vector<uint64_t> sizes;           // every newHandle request
  std::vector<velmora::Handle> taken;    // the handles it gave
  std::vector<velmora::Handle> disposed;

 private:
  inline static HandleRecorder* current_ = nullptr;
  const velmora::UtilityTable* host_;
  velmora::UtilityTable table_;
  int32_t nullLockAt_;
  int32_t locks_ = 0;
};

}  // namespace render_test
