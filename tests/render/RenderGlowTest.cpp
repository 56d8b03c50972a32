// What render makes of the output buffer: the glow alpha through the mask builder,
// the glow colour on every pixel, row padding kept, working memory taken and given
// back as handles, and every failure passed back with the buffer left as it was.
#include <algorithm>
#include <string>
#include <vector>

#include "rigs/RenderScene.h"

namespace render_test {
namespace {

constexpr velmora::Pixel kColour{0x40, 0x12, 0x9A, 0xE5};

// A 20 x 10 layer with rows of 12 bytes' padding at (4, 6) of a 30 x 20 output whose rows carry
// 20 bytes of padding, at Blur 3.5 and Intensity 250.
constexpr SceneShape kScene{20, 10, 21, 4 * 20 + 12, 30, 20, 4 * 30 + 20, 0xCD, kColour, 7 * kPixel / 2, 250 * kPixel, 4, 6};

TEST_F(RenderTest, BlurZeroPlacesTheLayersAlphaAndTakesNoMemory) {
  Scene scene(host(), kScene);
  scene.call.param("Blur").u.slider.value = 0;
  ASSERT_EQ(scene.Render(), 0);
  EXPECT_EQ(state().calls(), (std::vector<std::string>{"fill", "copy", "iterate"}));
  EXPECT_EQ(scene.out.Snapshot(), BufferHolding(scene.out, Coloured(Alphas(scene.Placed()), kColour)).Snapshot());
}

// The mask stays packed at W bytes a row while the buffer is read and written at its own row
// starts: bytes past each row's pixels keep their values.
TEST_F(RenderTest, GlowEqualsTheReferenceAndRowPaddingIsKept) {
  for (const auto& [width, height] : {std::pair{37, 23}, std::pair{13, 29}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    Scene scene(host(), kScene.WithOutput(width, height));
    HandleRecorder handles(scene.call.input);
    ASSERT_EQ(scene.Render(), 0);
    EXPECT_EQ(scene.out.Snapshot(), BufferHolding(scene.out, Coloured(scene.GlowAlpha(), kColour)).Snapshot());
    EXPECT_TRUE(scene.out.GuardsIntact());

    // The mask, the 8.8 plane, and a pair of 32-bit words per column of the longer side.
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    EXPECT_EQ(handles.sizes, (std::vector<uint64_t>{w * h, 2 * w * h, std::max(w, h) * 8}));
    EXPECT_EQ(handles.disposed, handles.taken);
    state().ClearCalls();
  }
}

// With the colouring refused, the buffer shows what the mask builder left: the glow alpha, and
// the placed layer's own red, green and blue.
TEST_F(RenderTest, MaskBuilderChangesOnlyTheAlpha) {
  Scene scene(host(), kScene);
  state().FailCall("iterate", 77);
  EXPECT_EQ(scene.Render(), 77);
  EXPECT_EQ(scene.out.Snapshot(), BufferHolding(scene.out, WithAlphas(scene.Placed(), scene.GlowAlpha())).Snapshot());
}

TEST_F(RenderTest, EveryPixelTakesTheGlowColourWhateverItsAlphaByte) {
  for (int colourAlpha : {0x00, 0x80, 0xFF}) {
    SCOPED_TRACE("colour alpha " + std::to_string(colourAlpha));
    Scene scene(host(), kScene);
    velmora::Pixel colour = kColour;
    colour.alpha = static_cast<uint8_t>(colourAlpha);
    scene.call.param("Color").u.colour.colour = colour;
    ASSERT_EQ(scene.Render(), 0);
    // Transparent pixels included; the alpha is the glow's alone.
    EXPECT_EQ(Pixels(scene.out), Coloured(scene.GlowAlpha(), kColour));
  }
}

TEST_F(RenderTest, TransparentLayerGivesATransparentGlow) {
  for (int32_t blur : {1, 5 * kPixel, 50 * kPixel}) {
    for (int32_t intensity : {0, 600 * kPixel}) {
      SCOPED_TRACE("blur " + std::to_string(blur) + " intensity " + std::to_string(intensity));
      Scene scene(host(), kScene);
      for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) scene.call.layerPixels.pixel(x, y)[0] = 0;
      }
      scene.call.param("Blur").u.slider.value = blur;
      scene.call.param("Intensity").u.slider.value = intensity;
      ASSERT_EQ(scene.Render(), 0);
      EXPECT_EQ(Pixels(scene.out), Coloured(std::vector<uint8_t>(30 * 20, 0), kColour));
    }
  }
}

// Radius 2 weighs the one pixel 2 of 4 on each axis: 255 / 4, rounded, at intensity 0.
TEST_F(RenderTest, SinglePixelOfFullAlphaComesOutAt64) {
  minihost::CallRecords call(host());
  PaintLayer(call, 1, 1, 1);
  call.layerPixels.pixel(0, 0)[0] = 255;
  call.param("Blur").u.slider.value = kPixel;
  minihost::GuardedBuffer out(1, 1);
  ASSERT_EQ(call.Call(kRender, &out.buffer()), 0);
  EXPECT_EQ(out.pixel(0, 0)[0], 64);
}

// Out of memory at the first, second or third handle, whether the host refuses the handle or gives
// one without an address: the message, the flag ORed in, code 4, exactly the handles taken (an
// unlocked one too) disposed in order, no colouring, and the buffer as fill and copy left it.
TEST_F(RenderTest, EachFailedAllocationOrLockDisposesWhatWasTakenAndLeavesTheBuffer) {
  const struct {
    const char* name;
    bool lockFails;  // the handle is given, but no address for it
  } kFailures[] = {{"allocation", false}, {"lock without an address", true}};
  for (const auto& f : kFailures) {
    for (int32_t failing = 1; failing <= 3; ++failing) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(failing) + " fails");
      state().ClearCalls();
      Scene scene(host(), kScene);
      scene.call.output.flags = 0x1;
      HandleRecorder handles(scene.call.input, f.lockFails ? failing : 0);
      if (!f.lockFails) state().FailNewHandle(failing);

      EXPECT_EQ(scene.Render(), velmora::OutOfMemory);
      EXPECT_STREQ(scene.call.output.message, kOutOfMemoryText);
      EXPECT_EQ(scene.call.output.flags, 0x1u | velmora::kFlagShowErrorMessage);
      EXPECT_EQ(handles.sizes.size(), static_cast<size_t>(failing));
      EXPECT_EQ(handles.taken.size(), static_cast<size_t>(f.lockFails ? failing : failing - 1));
      EXPECT_EQ(handles.disposed, handles.taken);
      EXPECT_EQ(state().callCount("iterate"), 0u);
      EXPECT_EQ(scene.out.Snapshot(), BufferHolding(scene.out, scene.Placed()).Snapshot());
    }
  }
}

// The host's fill and iterate take null for "the whole buffer" (and iterate null for "no
// source"); a rectangle or buffer spelling out the same would render the same pixels, so only
// the arguments themselves show it.
TEST_F(RenderTest, FillAndIterateAreHandedNullForTheWholeBufferAndNoSource) {
  Scene scene(host(), kScene);
  ASSERT_EQ(scene.Render(), 0);
  const std::vector<minihost::PixelCallArguments> arguments = state().pixelCallArguments();
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments[0].function, "fill");
  EXPECT_TRUE(arguments[0].nullColour);
  EXPECT_TRUE(arguments[0].nullRect);
  EXPECT_EQ(arguments[1].function, "iterate");
  EXPECT_TRUE(arguments[1].nullRect);
  EXPECT_TRUE(arguments[1].nullSource);
}

// The engine's rectangles hold 16-bit sides: past 32767 the render fails as if out of memory,
// before taking any; 32767 itself renders.
TEST_F(RenderTest, OutputWiderOrHigherThanTheEngineReachesFailsAsOutOfMemory) {
  for (const auto& [width, height] : {std::pair{32768, 1}, std::pair{1, 32768}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    state().ClearCalls();
    Scene scene(host(), kScene.WithOutput(width, height));
    scene.call.input.outputOriginX = 0;
    scene.call.input.outputOriginY = 0;
    EXPECT_EQ(scene.Render(), velmora::OutOfMemory);
    EXPECT_STREQ(scene.call.output.message, kOutOfMemoryText);
    EXPECT_NE(scene.call.output.flags & velmora::kFlagShowErrorMessage, 0u);
    EXPECT_EQ(state().callCount("newHandle"), 0u);
    EXPECT_EQ(state().callCount("iterate"), 0u);
    EXPECT_EQ(Pixels(scene.out), scene.Placed());
  }
  Scene widest(host(), kScene.WithOutput(32767, 1));
  widest.call.input.outputOriginX = 0;
  widest.call.input.outputOriginY = 0;
  ASSERT_EQ(widest.Render(), 0);
  EXPECT_EQ(Pixels(widest.out), Coloured(widest.GlowAlpha(), kColour));
}

TEST_F(RenderTest, OutputWithoutPixelsNeverReachesTheEngine) {
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 7}, std::pair{7, 0}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    state().ClearCalls();
    Scene scene(host(), kScene.WithOutput(width, height));
    EXPECT_EQ(scene.Render(), 0);
    EXPECT_EQ(state().callCount("newHandle"), 0u);
    EXPECT_EQ(state().callCount("iterate"), 1u);
  }
}

TEST_F(RenderTest, HostErrorsEndTheRenderAndPassBackUnchanged) {
  struct Failure {
    const char* function;
    int32_t code;
    std::vector<std::string> calls;  // the pixel services called, in order
  };
  const Failure failures[] = {
      {"fill", -7, {"fill"}},
      {"copy", 12, {"fill", "copy"}},
      {"iterate", 0x7FFF0000, {"fill", "copy", "iterate"}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.function);
    state().ClearCalls();
    Scene scene(host(), kScene);
    state().FailCall(f.function, f.code);
    EXPECT_EQ(scene.Render(), f.code);
    std::vector<std::string> pixelCalls = state().calls();
    pixelCalls.erase(std::remove_if(pixelCalls.begin(), pixelCalls.end(),
                                    [](const std::string& name) {
                                      return name != "fill" && name != "copy" && name != "iterate";
                                    }),
                     pixelCalls.end());
    EXPECT_EQ(pixelCalls, f.calls);
    EXPECT_EQ(scene.call.output.flags & velmora::kFlagShowErrorMessage, 0u) << "render writes no message of its own";
  }
}

// A damaged project or an expression may hold any value: each renders as the nearest end of
// its range, through the whole path a host takes.
TEST_F(RenderTest, OutOfRangeParametersRenderAsTheNearestEndOfTheirRange) {
  minihost::RgbaImage layer{12, 10, {}};
  for (int32_t i = 0; i < 12 * 10 * 4; ++i) layer.pixels.push_back(PatternByte(31, i % 48, i / 48, 0));
  struct Clamped {
    int32_t blur, intensity;            // as the project holds them
    int32_t clampedBlur, clampedIntensity;
  };
  const Clamped cases[] = {
      {-3 * kPixel, 0, 0, 0},
      {INT32_MIN, 50 * kPixel, 0, 50 * kPixel},
      {75 * kPixel, 0, 50 * kPixel, 0},
      {INT32_MAX, 100 * kPixel, 50 * kPixel, 100 * kPixel},
      {5 * kPixel, -100 * kPixel, 5 * kPixel, 0},
      {5 * kPixel, INT32_MIN, 5 * kPixel, 0},
      {5 * kPixel, 1000 * kPixel, 5 * kPixel, 600 * kPixel},
      {2 * kPixel, INT32_MAX, 2 * kPixel, 600 * kPixel},
  };
  for (const Clamped& c : cases) {
    SCOPED_TRACE("blur " + std::to_string(c.blur) + " intensity " + std::to_string(c.intensity));
    minihost::EffectSettings raw;
    raw.Set("Blur", c.blur);
    raw.Set("Intensity", c.intensity);
    minihost::EffectSettings clamped;
    clamped.Set("Blur", c.clampedBlur);
    clamped.Set("Intensity", c.clampedIntensity);
    const minihost::RenderOutcome got = host().Render(layer, raw);
    const minihost::RenderOutcome want = host().Render(layer, clamped);
    ASSERT_EQ(got.code, 0) << got.message;
    ASSERT_EQ(want.code, 0) << want.message;
    EXPECT_EQ(got.glow.width, want.glow.width);
    EXPECT_EQ(got.glow.height, want.glow.height);
    EXPECT_EQ(got.originX, want.originX);
    EXPECT_EQ(got.glow.pixels, want.glow.pixels);
  }
}

}  // namespace
}  // namespace render_test
