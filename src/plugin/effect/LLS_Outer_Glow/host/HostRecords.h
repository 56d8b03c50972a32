// The records that the Velmora host and an effect module exchange, declared at the
// host's byte offsets (64-bit layout, little-endian, natural alignment). Only the
// fields that the module or the stand-in host touch are named; the rest is reserved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/HostServices.h"
#include "host/HostTypes.h"

namespace velmora {

// First argument of FilterMain.
enum class EffectCommand : uint32_t {
  About = 0,
  GlobalSetup = 1,
  GlobalRelease = 3,
  ParamSetup = 4,
  FrameSetup = 10,
  Render = 11,
};

// Result of every host function and handler; any non-zero code a host returns passes back unchanged.
enum ErrorCode : int32_t {
  Success = 0,
  OutOfMemory = 4,
};

// OutputRecord.flags and .flags2 bits; the module only ever ORs these in.
enum OutputFlag : uint32_t {
  kFlagShowErrorMessage = 0x100,
  kFlagOutputMayGrow = 0x200,        // the output may be larger than the input layer
  kFlagObsolete = 0x200000,          // keep the effect out of the host's menus
};
enum OutputFlag2 : uint32_t {
  kFlag2ThreadedRender = 0x8000000,  // Render may run on several threads at once
};

enum ParamType : int32_t {
  kParamLayer = 0,
  kParamFixedSlider = 2,
  kParamColour = 5,
};

// One 8-bit pixel in the host's byte order.
struct Pixel {
  uint8_t alpha;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};
static_assert(sizeof(Pixel) == 4);

// The rectangle taken by the host's copy and fill: right and bottom exclusive.
struct HostRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(HostRect) == 16);

struct PixelBuffer {
  uint8_t reserved0[24];
  uint8_t* data;         // first byte of the top row
  int32_t rowBytes;      // bytes from one row to the next
  int32_t width;
  int32_t height;
  HostRect extent;       // where the layer's pixels lie in this buffer
  uint8_t reserved60[60];
};
static_assert(offsetof(PixelBuffer, data) == 24);
static_assert(offsetof(PixelBuffer, rowBytes) == 32);
static_assert(offsetof(PixelBuffer, width) == 36);
static_assert(offsetof(PixelBuffer, height) == 40);
static_assert(offsetof(PixelBuffer, extent) == 44);
static_assert(sizeof(PixelBuffer) == 120);

struct ColourValue {
  Pixel colour;
  Pixel defaultColour;
};

// The largest side of a buffer the host renders: frame setup caps the output here, and a layer is
// never larger.
inline constexpr int32_t kMaxBufferSide = 30000;

// 16.16 fixed point, the host's slider format: 65536 is 1.0 (600.0, the largest slider value
// here, is 39321600, far inside 32 bits).
inline constexpr int32_t kFixedOne = 65536;

// All values are signed 16.16 fixed point.
struct FixedSliderValue {
  int32_t value;
  char valueText[32];
  char valueDescription[32];
  int32_t validMin;
  int32_t validMax;
  int32_t sliderMin;
  int32_t sliderMax;
  int32_t defaultValue;
  int16_t precision;     // decimal places shown
  int16_t displayFlags;
};

struct ParamRecord {
  uint8_t reserved0[12];
  int32_t type;          // ParamType
  char name[32];
  uint32_t flags;
  uint8_t reserved52[4];
  union {
    ColourValue colour;
    FixedSliderValue slider;
    PixelBuffer layer;   // the input layer, parameter 0
  } u;
};
static_assert(offsetof(ParamRecord, type) == 12);
static_assert(offsetof(ParamRecord, name) == 16);
static_assert(offsetof(ParamRecord, flags) == 48);
static_assert(offsetof(ParamRecord, u) == 56);
static_assert(offsetof(ParamRecord, u.colour.colour) == 56);
static_assert(offsetof(ParamRecord, u.colour.defaultColour) == 60);
static_assert(offsetof(ParamRecord, u.slider.value) == 56);
static_assert(offsetof(ParamRecord, u.slider.valueText) == 60);
static_assert(offsetof(ParamRecord, u.slider.valueDescription) == 92);
static_assert(offsetof(ParamRecord, u.slider.validMin) == 124);
static_assert(offsetof(ParamRecord, u.slider.validMax) == 128);
static_assert(offsetof(ParamRecord, u.slider.sliderMin) == 132);
static_assert(offsetof(ParamRecord, u.slider.sliderMax) == 136);
static_assert(offsetof(ParamRecord, u.slider.defaultValue) == 140);
static_assert(offsetof(ParamRecord, u.slider.precision) == 144);
static_assert(offsetof(ParamRecord, u.slider.displayFlags) == 146);
static_assert(offsetof(ParamRecord, u.layer) == 56);
static_assert(sizeof(ParamRecord) == 176);

struct InputRecord {
  HostCallbacks callbacks;
  UtilityTable* utilities;
  EffectRef effectRef;
  int32_t quality;           // 1 means best quality
  uint8_t reserved196[80];
  int32_t outputOriginX;     // the layer's origin inside the output buffer, output pixels
  int32_t outputOriginY;
  int32_t downsampleXNum;    // horizontal render scale = downsampleXNum / downsampleXDen
  uint32_t downsampleXDen;
  int32_t downsampleYNum;
  uint32_t downsampleYDen;
  uint8_t reserved300[12];
  Handle globalData;         // the module's GlobalBlock
};
static_assert(offsetof(InputRecord, callbacks) == 0);
static_assert(offsetof(InputRecord, utilities) == 176);
static_assert(offsetof(InputRecord, effectRef) == 184);
static_assert(offsetof(InputRecord, quality) == 192);
static_assert(offsetof(InputRecord, outputOriginX) == 276);
static_assert(offsetof(InputRecord, outputOriginY) == 280);
static_assert(offsetof(InputRecord, downsampleXNum) == 284);
static_assert(offsetof(InputRecord, downsampleXDen) == 288);
static_assert(offsetof(InputRecord, downsampleYNum) == 292);
static_assert(offsetof(InputRecord, downsampleYDen) == 296);
static_assert(offsetof(InputRecord, globalData) == 312);

// Capacity of OutputRecord.message, terminating zero included: it ends where flags2 starts.
inline constexpr size_t kMessageCapacity = 300;

struct OutputRecord {
  uint32_t version;
  uint8_t reserved4[36];
  Handle globalData;
  int32_t paramCount;        // parameters including the input layer
  uint8_t reserved52[28];
  int32_t width;             // requested output size
  int32_t height;
  int32_t originX;           // the layer's origin inside the requested output
  int32_t originY;
  uint32_t flags;
  char message[kMessageCapacity];
  uint32_t flags2;
};
static_assert(offsetof(OutputRecord, version) == 0);
static_assert(offsetof(OutputRecord, globalData) == 40);
static_assert(offsetof(OutputRecord, paramCount) == 48);
static_assert(offsetof(OutputRecord, width) == 80);
static_assert(offsetof(OutputRecord, height) == 84);
static_assert(offsetof(OutputRecord, originX) == 88);
static_assert(offsetof(OutputRecord, originY) == 92);
static_assert(offsetof(OutputRecord, flags) == 96);
static_assert(offsetof(OutputRecord, message) == 100);
static_assert(offsetof(OutputRecord, flags2) == 400);

}  // namespace velmora
