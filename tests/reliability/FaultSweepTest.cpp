// Every host call of a whole session failing in turn, one run per failure point, each on a fresh
// host: registration, global setup, About, parameter setup, frame setup, a render with blur and
// global release. A first run with nothing failing counts the calls each step makes and so finds
// the points: every newHandle, and every call of each host function that returns a code
// (registerEffect, openStringTable, addParam, fill, copy, iterate), with two codes each and, for
// openStringTable, each thing a failing service may leave in the reference. In every run the step
// that made the failing call returns its code (4 for an allocation) with the message and flag
// where the module writes one, leaves what it must not touch as it was, and the session then
// goes on: a render after the failure equals the render without one, to the byte, and the
// session ends with no handle and no string table live and no call the host refused.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rigs/RenderRig.h"
#include "rigs/ShellFixture.h"

namespace reliability {
namespace {

using render_test::Argb;
using render_test::kPixel;

constexpr const char* kSetupFailedText = "Lithara Outer Glow could not be initialized.";
// A flag bit of the host's own, set before each command: the module only ever ORs bits in.
constexpr uint32_t kHostFlag = 0x1;
// Codes a failing host function returns: negative, and one the module might mistake for its own 4.
constexpr int32_t kFailureCodes[] = {-1708, velmora::OutOfMemory};

enum class Step { Register, GlobalSetup, About, ParamSetup, FrameSetup, Render, GlobalRelease };
constexpr Step kSession[] = {Step::Register,   Step::GlobalSetup, Step::About,        Step::ParamSetup,
                             Step::FrameSetup, Step::Render,      Step::GlobalRelease};

const char* StepName(Step step) {
  switch (step) {
    case Step::Register: return "registration";
    case Step::GlobalSetup: return "GlobalSetup";
    case Step::About: return "About";
    case Step::ParamSetup: return "ParamSetup";
    case Step::FrameSetup: return "FrameSetup";
    case Step::Render: return "Render";
    case Step::GlobalRelease: return "GlobalRelease";
  }
  return "?";
}

struct FailurePoint {
  std::string function;  // "newHandle" (returns null) or a host function that returns a code
  int32_t nth;           // its nth call in the session
  Step step;             // the step that makes that call
  int32_t code;          // what the function returns; for newHandle the module's 4
  minihost::FailedOpenLeaves leaves = minihost::FailedOpenLeaves::Descriptor;  // openStringTable only
};

std::string Describe(const FailurePoint& p) {
  static const char* const kLeaves[] = {"the descriptor", "null", "a live table"};
  std::string text = p.function + " call " + std::to_string(p.nth) + " (in " + StepName(p.step) + ")";
  if (p.function != "newHandle") text += " returns " + std::to_string(p.code);
  if (p.function == "openStringTable") text += ", leaving " + std::string(kLeaves[static_cast<int>(p.leaves)]);
  return text;
}

// One session on a host of its own, step by step, as a host runs it; what each step left is
// kept for the checks. The frame: a 23 x 17 layer with padded rows, Blur 6.5, Intensity 180,
// rendered at its origin into an output with 12 bytes of padding a row.
class Session {
 public:
  explicit Session(const minihost::Module& module) : host_(module), frame_(host_) {
    host_.state().KeepCallLog(true);
    render_test::PaintLayer(frame_, 23, 17, 4242, 4 * 23 + 6);
    frame_.param("Color").u.colour.colour = kColour;
    frame_.param("Blur").u.slider.value = 13 * kPixel / 2;
    frame_.param("Intensity").u.slider.value = 180 * kPixel;
  }

  minihost::HostState& state() { return host_.state(); }

  int32_t Run(Step step) {
    switch (step) {
      case Step::Register: return Register();
      case Step::GlobalSetup: return Command(1);
      case Step::About: return Command(0);
      case Step::ParamSetup: return Command(4);
      case Step::FrameSetup: return FrameSetup();
      case Step::Render: return Render();
      case Step::GlobalRelease: return Command(3);
    }
    return -1;
  }

  static constexpr velmora::Pixel kColour{0xFF, 0x21, 0xC4, 0x7E};

  size_t registered = 0;             // effects registered by the last registration
  velmora::InputRecord lastInput{};  // the records of the last command, as it left them
  velmora::OutputRecord lastOutput{};
  velmora::Handle globalData = nullptr;  // the block between a successful GlobalSetup and GlobalRelease

  // The last render's output, as it was handed over and as the render left it, and the states
  // the host's fill and copy and the mask builder would leave it in.
  std::unique_ptr<minihost::GuardedBuffer> out;
  std::vector<uint8_t> outBefore, outAfter, layerBefore, layerAfter;
  std::vector<uint8_t> cleared, placed, blurred, finished;

 private:
  int32_t Register() {
    std::vector<minihost::Registration> effects;
    const int32_t code = host_.Register(&effects);
    registered = effects.size();
    return code;
  }

  void Prepare(minihost::CallRecords& call) {
    call.input.globalData = globalData;
    call.output.globalData = globalData;
    call.output.flags = kHostFlag;
  }

  int32_t Command(uint32_t command) {
    minihost::CallRecords call(host_);
    Prepare(call);
    const int32_t code = call.Call(command);
    lastInput = call.input;
    lastOutput = call.output;
    if (command == 1 && code == 0) globalData = call.output.globalData;
    if (command == 3) globalData = nullptr;
    return code;
  }

  int32_t FrameSetup() {
    Prepare(frame_);
    const int32_t code = frame_.Call(10);
    lastOutput = frame_.output;
    return code;
  }

  int32_t Render() {
    Prepare(frame_);
    const int32_t width = frame_.output.width;
    const int32_t height = frame_.output.height;
    out = std::make_unique<minihost::GuardedBuffer>(width, height, 4 * width + 12, 0xCD);
    frame_.input.outputOriginX = frame_.output.originX;
    frame_.input.outputOriginY = frame_.output.originY;
    std::memset(frame_.output.message, 0, sizeof frame_.output.message);
    outBefore = out->Snapshot();
    layerBefore = frame_.layerPixels.Snapshot();

    const int32_t code = frame_.Call(11, &out->buffer());
    lastOutput = frame_.output;
    outAfter = out->Snapshot();
    layerAfter = frame_.layerPixels.Snapshot();

    const std::vector<Argb> placedPixels = render_test::PlacedLayer(frame_, width, height);
    const std::vector<uint8_t> glow = render_test::ReferenceGlowAlpha(frame_, width, height);
    const auto holding = [&](const std::vector<Argb>& pixels) {
      return render_test::BufferHolding(*out, pixels).Snapshot();
    };
    cleared = holding(std::vector<Argb>(placedPixels.size(), Argb{0, 0, 0, 0}));
    placed = holding(placedPixels);
    blurred = holding(render_test::WithAlphas(placedPixels, glow));
    finished = holding(render_test::Coloured(glow, kColour));
    return code;
  }

  minihost::Host host_;
  minihost::CallRecords frame_;
};

// The shell suite's fixture for the loaded module; every run below has a host of its own.
class FaultSweep : public shelltest::ShellTest {
 protected:
  // The session without failures; its host's call log, step by step, gives the failure points.
  std::vector<FailurePoint> DiscoverPoints(std::vector<uint8_t>* render) {
    static const char* const kFunctions[] = {"registerEffect", "openStringTable", "newHandle", "addParam",
                                             "fill",           "copy",            "iterate"};
    Session counting(*module_);
    std::vector<FailurePoint> points;
    std::map<std::string, int32_t> seen;
    for (Step step : kSession) {
      counting.state().ClearCalls();
      EXPECT_EQ(counting.Run(step), 0) << StepName(step);
      for (const std::string& call : counting.state().calls()) {
        if (std::find(std::begin(kFunctions), std::end(kFunctions), call) == std::end(kFunctions)) continue;
        const int32_t nth = ++seen[call];
        if (call == "newHandle") {
          points.push_back({call, nth, step, velmora::OutOfMemory});
          continue;
        }
        for (int32_t code : kFailureCodes) {
          if (call != "openStringTable") {
            points.push_back({call, nth, step, code});
            continue;
          }
          for (auto leaves : {minihost::FailedOpenLeaves::Descriptor, minihost::FailedOpenLeaves::Null,
                              minihost::FailedOpenLeaves::LiveTable}) {
            points.push_back({call, nth, step, code, leaves});
          }
        }
      }
      if (step == Step::Render) {
        EXPECT_EQ(counting.outAfter, counting.finished) << "the render without failures is not the reference's";
        *render = counting.outAfter;
      }
    }
    EXPECT_EQ(seen.size(), std::size(kFunctions)) << "the session does not reach every host function that can fail";
    EXPECT_EQ(counting.state().liveHandles(), 0u);
    return points;
  }
};

// What the step that made the failing call must have done.
void ExpectFailedStep(Session& s, const FailurePoint& p, int32_t code) {
  const bool allocation = p.function == "newHandle";
  EXPECT_EQ(code, allocation ? velmora::OutOfMemory : p.code);
  const bool showsError = (s.lastOutput.flags & velmora::kFlagShowErrorMessage) != 0;
  switch (p.step) {
    case Step::Register:
      EXPECT_EQ(s.registered, 0u);
      break;
    case Step::GlobalSetup:
      EXPECT_TRUE(showsError);
      EXPECT_STREQ(s.lastOutput.message, kSetupFailedText);
      EXPECT_EQ(s.lastInput.globalData, nullptr);
      EXPECT_EQ(s.lastOutput.globalData, nullptr);
      EXPECT_EQ(s.state().liveHandles(), 0u) << "no global block is left behind";
      EXPECT_EQ(s.state().liveStringTables(), 0u) << "the string table is closed";
      break;
    case Step::ParamSetup:
      EXPECT_FALSE(showsError);
      EXPECT_EQ(s.lastOutput.paramCount, 0) << "paramCount is set only when every parameter was added";
      EXPECT_EQ(s.state().addedParams().size(), static_cast<size_t>(p.nth - 1));
      break;
    case Step::Render:
      EXPECT_EQ(s.layerAfter, s.layerBefore) << "the layer is read only";
      EXPECT_TRUE(s.out->GuardsIntact());
      EXPECT_EQ(s.state().liveHandles(), 1u) << "only the global block stays live";
      if (allocation) {
        EXPECT_TRUE(showsError);
        EXPECT_STREQ(s.lastOutput.message, render_test::kOutOfMemoryText);
        EXPECT_EQ(s.outAfter, s.placed) << "the buffer is as the host's copy left it";
      } else {
        EXPECT_FALSE(showsError) << "render writes no message for a host's failure";
        const std::map<std::string, const std::vector<uint8_t>*> left = {
            {"fill", &s.outBefore}, {"copy", &s.cleared}, {"iterate", &s.blurred}};
        EXPECT_EQ(s.outAfter, *left.at(p.function)) << "the buffer is as the steps before the failure left it";
      }
      break;
    default:
      ADD_FAILURE() << StepName(p.step) << " makes no host call that can fail";
  }
  if (p.step != Step::Register) {
    EXPECT_NE(s.lastOutput.flags & kHostFlag, 0u) << "the host's own flag bit was cleared";
  }
}

TEST_F(FaultSweep, EveryFailingHostCallOfASessionEndsCleanlyAndTheNextRenderIsExact) {
  std::vector<uint8_t> expectedRender;
  const std::vector<FailurePoint> points = DiscoverPoints(&expectedRender);
  ASSERT_FALSE(HasFailure());
  RecordProperty("failure_runs", static_cast<int>(points.size()));

  for (const FailurePoint& p : points) {
    SCOPED_TRACE(Describe(p));
    Session s(*module_);
    if (p.function == "newHandle") {
      s.state().FailNewHandle(p.nth);
    } else {
      s.state().FailCall(p.function, p.code, p.nth);
      s.state().SetFailedOpenLeaves(p.leaves);
    }
    for (Step step : kSession) {
      SCOPED_TRACE(StepName(step));
      const int32_t code = s.Run(step);
      if (step == p.step) {
        ExpectFailedStep(s, p, code);
        // A host retries a global setup that failed; the fault is spent, so this one succeeds.
        if (step == Step::GlobalSetup) {
          ASSERT_EQ(s.Run(Step::GlobalSetup), 0);
        }
      } else {
        ASSERT_EQ(code, 0);
      }
      if (step == Step::Render) {
        ASSERT_EQ(s.Run(Step::Render), 0) << "the render after the failure";
        EXPECT_TRUE(s.outAfter == expectedRender) << "the render after the failure differs from the one without";
      }
    }
    EXPECT_EQ(s.state().liveHandles(), 0u);
    EXPECT_EQ(s.state().liveStringTables(), 0u);
    for (const std::string& line : s.state().violations()) ADD_FAILURE() << "host: " << line;
  }
}

}  // namespace
}  // namespace reliability
