// Input a host may hand over that the other suites do not try: rows stored bottom-up or padded
// to odd lengths, a layer extent reaching outside the layer's buffer, origins at the ends of the
// 32-bit range, render scales no host sends, an empty layer and one as wide as the host's limit.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "rigs/RenderScene.h"

namespace reliability {
namespace {

using render_test::Argb;
using render_test::kFrameSetup;
using render_test::kPixel;
using render_test::kRender;
using render_test::Pixels;

constexpr velmora::Pixel kColour{0xFF, 0x90, 0x30, 0xE0};

// A 21 x 13 layer rendered at Blur 4.5 and Intensity 220 into a 33 x 25 output, placed at (5, 6);
// both buffers packed unless a case gives them other rows.
constexpr render_test::SceneShape kScene{21, 13, 77, 0, 33, 25, 0, 0xCD, kColour, 9 * kPixel / 2, 220 * kPixel, 5, 6};

using render_test::Scene;

using BadInputTest = render_test::RenderTest;

// Rows run either way and may end in any number of padding bytes: the host's row starts are
// followed in both buffers, the mask stays packed, and every padding byte keeps its value.
TEST_F(BadInputTest, BottomUpAndOddLengthRowsRenderAsPackedRowsDo) {
  Scene packed(host(), kScene);
  ASSERT_EQ(packed.Render(), 0);
  const std::vector<Argb> expected = Pixels(packed.out);
  EXPECT_EQ(expected, render_test::Coloured(render_test::ReferenceGlowAlpha(packed.call, 33, 25), kColour));

  const struct {
    const char* name;
    int32_t layerRowBytes;
    int32_t outRowBytes;
  } kLayouts[] = {
      {"odd padding in both", 4 * 21 + 3, 4 * 33 + 5},
      {"both bottom-up, packed", -4 * 21, -4 * 33},
      {"both bottom-up, odd padding", -(4 * 21 + 7), -(4 * 33 + 1)},
      {"a bottom-up layer into a top-down output", -4 * 21, 4 * 33 + 2},
      {"a top-down layer into a bottom-up output", 4 * 21 + 1, -(4 * 33 + 4)},
  };
  for (const auto& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    Scene scene(host(), kScene.WithRows(layout.layerRowBytes, layout.outRowBytes));
    const std::vector<uint8_t> layerBefore = scene.call.layerPixels.Snapshot();
    ASSERT_EQ(scene.Render(), 0);
    EXPECT_EQ(Pixels(scene.out), expected);
    EXPECT_EQ(scene.out.Snapshot(), render_test::BufferHolding(scene.out, expected).Snapshot());
    EXPECT_TRUE(scene.out.GuardsIntact());
    EXPECT_EQ(scene.call.layerPixels.Snapshot(), layerBefore);
  }
}

// The extent is the host's own record of where the layer lies. The module clips only the
// destination, to the output; a source rectangle outside the layer's buffer is the host's copy
// to refuse, and the module passes its code back having drawn nothing and taken nothing.
TEST_F(BadInputTest, AnExtentOutsideTheLayersBufferEndsTheRenderWithTheHostsRefusal) {
  for (const velmora::HostRect extent : {velmora::HostRect{-4, 0, 21, 13}, velmora::HostRect{0, 0, 30, 13},
                                         velmora::HostRect{0, 2, 21, 40}}) {
    SCOPED_TRACE("extent " + std::to_string(extent.left) + ", " + std::to_string(extent.top) + ", " +
                 std::to_string(extent.right) + ", " + std::to_string(extent.bottom));
    state().ClearCalls();
    Scene scene(host(), kScene);
    scene.call.layer.u.layer.extent = extent;
    EXPECT_EQ(scene.Render(), minihost::kRefusedCode);
    EXPECT_EQ(Pixels(scene.out), std::vector<Argb>(33 * 25, Argb{0, 0, 0, 0}));
    EXPECT_EQ(state().calls(), (std::vector<std::string>{"fill", "copy"}));
    const std::vector<std::string> violations = state().violations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].find("copy: source rectangle"), std::string::npos) << violations[0];
    state().ClearViolations();
  }
}

// Origins at the ends of the 32-bit range: the placement's sums wrap as the host's own do, the
// layer lands nowhere in the output, and no rectangle handed to the host reaches outside a buffer.
TEST_F(BadInputTest, OriginsAtTheEndsOfTheRangePlaceNothingAndReachNoOutsideRow) {
  const std::pair<int32_t, int32_t> kOrigins[] = {
      {INT32_MAX, 0}, {INT32_MIN, 0}, {0, INT32_MAX}, {0, INT32_MIN}, {INT32_MAX - 10, INT32_MIN + 10},
      {INT32_MIN + 5, INT32_MAX - 5}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
  for (const auto& [x, y] : kOrigins) {
    SCOPED_TRACE("origin " + std::to_string(x) + ", " + std::to_string(y));
    Scene scene(host(), kScene);
    scene.call.input.outputOriginX = x;
    scene.call.input.outputOriginY = y;
    ASSERT_EQ(scene.Render(), 0);
    EXPECT_EQ(Pixels(scene.out), render_test::Coloured(std::vector<uint8_t>(33 * 25, 0), kColour));
  }
}

// Render scales a host never sends: a zero denominator, the largest numerators, negative ones.
// Frame setup still answers 0, and its arithmetic stays defined: the sanitizer suite would stop
// at a conversion out of range or an overflow.
TEST_F(BadInputTest, RenderScalesNoHostSendsStillGetAnAnswer) {
  const render_reference::Scale kScales[] = {
      {1, 0, 1, 0}, {0, 0, 0, 0}, {INT32_MAX, 1, INT32_MAX, 1}, {INT32_MIN, 1, INT32_MIN, 1},
      {-1, 2, 1, 2}, {INT32_MAX, 0, INT32_MIN, 0}, {1, UINT32_MAX, 1, UINT32_MAX}};
  for (const render_reference::Scale& s : kScales) {
    SCOPED_TRACE(std::to_string(s.xNum) + "/" + std::to_string(s.xDen) + ", " + std::to_string(s.yNum) + "/" +
                 std::to_string(s.yDen));
    minihost::CallRecords call(host());
    call.layer.u.layer.width = 100;
    call.layer.u.layer.height = 50;
    call.param("Blur").u.slider.value = 50 * kPixel;
    call.input.downsampleXNum = s.xNum;
    call.input.downsampleXDen = s.xDen;
    call.input.downsampleYNum = s.yNum;
    call.input.downsampleYDen = s.yDen;
    EXPECT_EQ(call.Call(kFrameSetup), 0);
  }
}

// An empty layer glows nowhere; a layer as wide as the host renders fills the capped output,
// its right end cut where the output ends.
TEST_F(BadInputTest, EmptyAndWidestLayersRender) {
  const minihost::RenderOutcome empty = host().Render(minihost::RgbaImage{}, minihost::EffectSettings{});
  ASSERT_EQ(empty.code, 0) << empty.message;
  EXPECT_EQ(empty.glow.width, 11);
  EXPECT_EQ(empty.glow.height, 11);
  for (size_t i = 3; i < empty.glow.pixels.size(); i += 4) ASSERT_EQ(empty.glow.pixels[i], 0);

  minihost::RgbaImage widest{29990, 1, std::vector<uint8_t>(29990 * 4, 0xFF)};
  minihost::EffectSettings settings;
  settings.Set("Blur", 50 * kPixel);
  const minihost::RenderOutcome wide = host().Render(widest, settings);
  ASSERT_EQ(wide.code, 0) << wide.message;
  EXPECT_EQ(wide.glow.width, 30000);
  EXPECT_EQ(wide.glow.height, 102);
  EXPECT_EQ(wide.originX, 50);
  // The row through the layer: glowing to the output's right edge, where the layer was cut.
  const size_t middle = static_cast<size_t>(wide.originY) * 30000 * 4;
  EXPECT_GT(wide.glow.pixels[middle + 29999 * 4 + 3], 0);
  EXPECT_EQ(wide.glow.pixels[middle + 3], 0) << "the tent reaches 49 pixels left of the layer, not 50";
}

}  // namespace
}  // namespace reliability
