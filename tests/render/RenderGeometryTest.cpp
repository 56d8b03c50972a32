// Where the glow goes: the output size and origin that frame setup asks for, the
// layer's placement clipped to the output, the blur scaled to the rendered
// resolution, and the progress that the colouring reports.
#include <cstring>
#include <ostream>

#include "rigs/RenderRig.h"

namespace render_test {
namespace {

using render_reference::Scale;

struct GeometryCase {
  const char* name;
  int32_t layerWidth;
  int32_t layerHeight;
  int32_t blur;  // raw 16.16, as a project may hold it
  Scale scale;
  int32_t width;
  int32_t height;
  int32_t origin;
};
void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.name; }

const Scale kFull{1, 1, 1, 1};
const Scale kHalf{1, 2, 1, 2};

const GeometryCase kGeometryCases[] = {
    {"Blur 0: one pixel more, no room before the layer", 100, 50, 0, kFull, 101, 51, 0},
    {"Blur 5 at full resolution", 100, 50, 5 * kPixel, kFull, 111, 61, 5},
    {"Blur 5 at half resolution", 50, 25, 5 * kPixel, kHalf, 56, 31, 2},
    {"Blur 2.5 at full resolution", 100, 50, 5 * kPixel / 2, kFull, 106, 56, 2},
    {"one mean scale for unequal axes", 100, 50, 5 * kPixel, {1, 1, 1, 2}, 108, 58, 3},
    {"a width past the cap is the cap; the origin stays", 29990, 50, 50 * kPixel, kFull, 30000, 151, 50},
    {"a height past the cap is the cap", 50, 29990, 50 * kPixel, kFull, 151, 30000, 50},
    {"half resolution: 15000 x 2 does not pass the cap", 14994, 10, 5 * kPixel, kHalf, 15000, 16, 2},
    {"half resolution: 15001 x 2 passes it and becomes 30000 itself", 14995, 10, 5 * kPixel, kHalf, 30000, 16, 2},
    {"a 0 x 0 layer still gets a pixel", 0, 0, 0, kFull, 1, 1, 0},
    {"a 0 x 0 layer with Blur 5", 0, 0, 5 * kPixel, kFull, 11, 11, 5},
    // Out-of-range values are clamped before use; a negative Blur would shrink the output.
    {"a negative Blur counts as 0", 100, 50, -5 * kPixel, kFull, 101, 51, 0},
    {"the most negative Blur counts as 0", 100, 50, INT32_MIN, kFull, 101, 51, 0},
    {"a Blur past 50 counts as 50", 100, 50, 80 * kPixel, kFull, 201, 151, 50},
    {"the largest Blur counts as 50", 100, 50, INT32_MAX, kFull, 201, 151, 50},
};

class FrameSetupGeometry : public RenderTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(FrameSetupGeometry, AsksForTheGrownSizeAndOrigin) {
  const GeometryCase& c = GetParam();
  minihost::CallRecords call(host());
  // Frame setup reads only the layer's size, so no pixels are needed.
  call.layer.u.layer.width = c.layerWidth;
  call.layer.u.layer.height = c.layerHeight;
  call.param("Blur").u.slider.value = c.blur;
  call.input.downsampleXNum = c.scale.xNum;
  call.input.downsampleXDen = c.scale.xDen;
  call.input.downsampleYNum = c.scale.yNum;
  call.input.downsampleYDen = c.scale.yDen;
  std::memset(&call.output, 0x77, sizeof call.output);
  velmora::OutputRecord before = call.output;

  ASSERT_EQ(call.Call(kFrameSetup), 0);
  EXPECT_EQ(call.output.width, c.width);
  EXPECT_EQ(call.output.height, c.height);
  EXPECT_EQ(call.output.originX, c.origin);
  EXPECT_EQ(call.output.originY, c.origin);

  // Nothing else of the record is written.
  before.width = call.output.width;
  before.height = call.output.height;
  before.originX = call.output.originX;
  before.originY = call.output.originY;
  EXPECT_EQ(std::memcmp(&before, &call.output, sizeof before), 0);
  EXPECT_TRUE(state().calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Examples, FrameSetupGeometry, ::testing::ValuesIn(kGeometryCases), CaseName());

// Frame setup reads the layer and Blur alone: a host may hand it no colour and no Intensity record.
TEST_F(RenderTest, FrameSetupNeedsNoColourAndNoIntensityRecord) {
  minihost::CallRecords call(host());
  call.layer.u.layer.width = 100;
  call.layer.u.layer.height = 50;
  call.param("Blur").u.slider.value = 5 * kPixel;
  call.params[1] = nullptr;
  call.params[3] = nullptr;
  ASSERT_EQ(call.Call(kFrameSetup), 0);
  EXPECT_EQ(call.output.width, 111);
  EXPECT_EQ(call.output.height, 61);
  EXPECT_EQ(call.output.originX, 5);
  EXPECT_EQ(call.output.originY, 5);
}

struct PlacementCase {
  const char* name;
  int32_t layerWidth;
  int32_t layerHeight;
  velmora::HostRect extent;  // in the layer's buffer
  int32_t originX;
  int32_t originY;
  int32_t width;  // of the output
  int32_t height;
};
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

const velmora::HostRect kWhole20x10{0, 0, 20, 10};
const velmora::HostRect kInner20x10{2, 3, 15, 9};

const PlacementCase kPlacementCases[] = {
    // Copied from (3, 0, 93, 38) of the layer into (0, 2, 90, 40) of the output.
    {"the layer cut on the left and at the bottom", 100, 50, {0, 0, 100, 50}, -3, 2, 90, 40},
    {"inside the output", 20, 10, kWhole20x10, 5, 4, 30, 20},
    {"past the right edge", 20, 10, kWhole20x10, 15, 3, 30, 20},
    {"past the bottom edge", 20, 10, kWhole20x10, 4, 15, 30, 20},
    {"left of the output", 20, 10, kWhole20x10, -7, 3, 30, 20},
    {"above the output", 20, 10, kWhole20x10, 3, -6, 30, 20},
    {"one pixel left of and above the output", 20, 10, kWhole20x10, -1, -1, 30, 20},
    {"past every edge", 40, 30, {0, 0, 40, 30}, -5, -4, 30, 20},
    {"an extent inside the layer's buffer", 20, 10, kInner20x10, 4, 5, 30, 20},
    {"an inner extent past the right and bottom edges", 20, 10, kInner20x10, 20, 13, 30, 20},
    {"an inner extent left of and above the output", 20, 10, kInner20x10, -5, -6, 30, 20},
    {"wholly right of the output", 20, 10, kWhole20x10, 35, 0, 30, 20},
    {"wholly left of the output", 20, 10, kWhole20x10, -25, 0, 30, 20},
    {"wholly below the output", 20, 10, kWhole20x10, 0, 25, 30, 20},
    {"wholly above the output", 20, 10, kWhole20x10, 0, -15, 30, 20},
};

class LayerPlacement : public RenderTest, public ::testing::WithParamInterface<PlacementCase> {};

// With Blur 0 and a colouring that fails at once, the buffer is left as fill and copy made it:
// every byte of the layer's extent where the origin puts it, as far as the output reaches.
TEST_P(LayerPlacement, CopiesTheExtentClippedToTheOutput) {
  const PlacementCase& c = GetParam();
  minihost::CallRecords call(host());
  PaintLayer(call, c.layerWidth, c.layerHeight, 7);
  call.layer.u.layer.extent = c.extent;
  call.param("Blur").u.slider.value = 0;
  call.input.outputOriginX = c.originX;
  call.input.outputOriginY = c.originY;
  minihost::GuardedBuffer out(c.width, c.height, 4 * c.width + 8, 0xCD);
  state().FailCall("iterate", 99);

  EXPECT_EQ(call.Call(kRender, &out.buffer()), 99);
  EXPECT_EQ(out.Snapshot(), BufferHolding(out, PlacedLayer(call, c.width, c.height)).Snapshot());
  EXPECT_TRUE(out.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Clipping, LayerPlacement, ::testing::ValuesIn(kPlacementCases), CaseName());

struct ScaledBlurCase {
  const char* name;
  Scale scale;
  int32_t blur;
  int32_t scaled;    // the blur, in output pixels (16.16), that the engine must be given
  bool pinsRounding; // whether one step either way changes the radius, and so the image
};
void PrintTo(const ScaledBlurCase& c, std::ostream* out) { *out << c.name; }

const ScaledBlurCase kScaledBlurCases[] = {
    {"full resolution", kFull, 5 * kPixel, 327680, false},
    {"half resolution", kHalf, 5 * kPixel, 163840, false},
    {"1/1 by 1/2", {1, 1, 1, 2}, 5 * kPixel, 245760, false},
    {"one third: 5/3 rounded", {1, 3, 1, 3}, 5 * kPixel, 109227, false},
    // Scaled values around 2 + 2/65536, where the engine's radius steps from 2 to 3.
    {"one third, two thirds rounded up", {1, 3, 1, 3}, 393221, 131074, true},
    {"one third, one third rounded down", {1, 3, 1, 3}, 393220, 131073, true},
    {"half, a half rounded away from zero", kHalf, 262147, 131074, true},
    {"1/1 by 1/2, three quarters rounded up", {1, 1, 1, 2}, 174765, 131074, true},
};

class ScaledBlur : public RenderTest, public ::testing::WithParamInterface<ScaledBlurCase> {};

// Seen through the result: the glow equals the reference blurred with exactly the expected value.
TEST_P(ScaledBlur, HandsTheEngineTheBlurInOutputPixelsRoundedHalfAway) {
  const ScaledBlurCase& c = GetParam();
  ASSERT_EQ(render_reference::ScaledBlur(c.blur, c.scale), c.scaled) << "the differential reference disagrees";
  constexpr int32_t kWidth = 30, kHeight = 24;
  minihost::CallRecords call(host());
  PaintLayer(call, 12, 9, 11);
  call.param("Blur").u.slider.value = c.blur;
  call.param("Intensity").u.slider.value = 100 * kPixel;
  call.input.downsampleXNum = c.scale.xNum;
  call.input.downsampleXDen = c.scale.xDen;
  call.input.downsampleYNum = c.scale.yNum;
  call.input.downsampleYDen = c.scale.yDen;
  call.input.outputOriginX = 9;
  call.input.outputOriginY = 7;
  minihost::GuardedBuffer out(kWidth, kHeight);

  ASSERT_EQ(call.Call(kRender, &out.buffer()), 0);
  const std::vector<uint8_t> placed = Alphas(PlacedLayer(call, kWidth, kHeight));
  const int32_t intensity = call.param("Intensity").u.slider.value;
  auto blurred = [&](int32_t scaled) {
    return render_reference::TentBlur(placed, kWidth, kHeight, scaled, intensity);
  };
  EXPECT_EQ(Alphas(Pixels(out)), blurred(c.scaled));
  if (c.pinsRounding) {
    EXPECT_NE(blurred(c.scaled - 1), blurred(c.scaled + 1)) << "the case does not tell the rounding apart";
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ScaledBlur, ::testing::ValuesIn(kScaledBlurCases), CaseName());

// Whether to blur follows the Blur value, not its scaled value: one that scales to 0 still blurs,
// at the engine's smallest radius.
TEST_F(RenderTest, BlurThatScalesToNothingStillBlurs) {
  constexpr int32_t kWidth = 16, kHeight = 12;
  minihost::CallRecords call(host());
  PaintLayer(call, 8, 6, 3);
  call.param("Blur").u.slider.value = 1;  // 1/65536 of a pixel, a quarter of that at a quarter resolution
  call.input.downsampleXDen = 4;
  call.input.downsampleYDen = 4;
  call.input.outputOriginX = 4;
  call.input.outputOriginY = 3;
  minihost::GuardedBuffer out(kWidth, kHeight);

  ASSERT_EQ(call.Call(kRender, &out.buffer()), 0);
  const std::vector<uint8_t> placed = Alphas(PlacedLayer(call, kWidth, kHeight));
  EXPECT_EQ(Alphas(Pixels(out)), render_reference::TentBlur(placed, kWidth, kHeight, 0, 0));
  EXPECT_NE(Alphas(Pixels(out)), placed);
}

struct ProgressCase {
  const char* name;
  int32_t quality;
  int32_t blur;
  int32_t base;  // for a 30 x 20 output: W + H = 50, H = 20
  int32_t end;
};
void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

const ProgressCase kProgressCases[] = {
    {"Blur 0, quality 1", 1, 0, 50, 70},
    {"Blur 0, quality 0", 0, 0, 0, 20},
    {"Blur 0, a negative quality", -1, 0, 0, 20},
    {"blurred, quality 1", 1, 5 * kPixel, 100, 120},
    {"blurred, quality 0", 0, 5 * kPixel, 50, 70},
    {"blurred, quality 2", 2, 5 * kPixel, 50, 70},
};

class ColouringProgress : public RenderTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ColouringProgress, CountsTheGlowAndTheBestQualityAheadOfTheColouring) {
  const ProgressCase& c = GetParam();
  minihost::CallRecords call(host());
  PaintLayer(call, 20, 10, 5);
  call.param("Blur").u.slider.value = c.blur;
  call.input.quality = c.quality;
  call.input.outputOriginX = 5;
  call.input.outputOriginY = 5;
  minihost::GuardedBuffer out(30, 20);

  ASSERT_EQ(call.Call(kRender, &out.buffer()), 0);
  const std::vector<minihost::IterateProgress> progress = state().iterateProgress();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].base, c.base);
  EXPECT_EQ(progress[0].end, c.end);
}

INSTANTIATE_TEST_SUITE_P(Values, ColouringProgress, ::testing::ValuesIn(kProgressCases), CaseName());

}  // namespace
}  // namespace render_test
