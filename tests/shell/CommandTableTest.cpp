// The command table: codes without a handler answer 0 and touch nothing, with or
// without a global block; and no command ever clears a flag bit.
#include <cstring>
#include <functional>

#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

// The tests drive the module through raw call records and compare the state before and after. For
// codes with no handler, the records are copied byte by byte and the pixel buffers are
// snapshotted, then one call is made and everything, the host call log included, must be
// unchanged. For handled commands, the flag words start full and must stay full. Return codes are
// checked only in the first group.
template <typename T>
std::vector<uint8_t> Bytes(const T& object) {
  const auto* first = reinterpret_cast<const uint8_t*>(&object);
  return std::vector<uint8_t>(first, first + sizeof object);
}

class IgnoredCommand : public ShellTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // Every record byte that the host does not need to wire set to a pattern, then one call. The
  // parameter records are the ones the module declares, however many: a new one is covered too.
  void ExpectUntouched() {
    minihost::CallRecords call(host());
    ASSERT_EQ(call.declared.size(), module_->declaredParams().size());
    ASSERT_FALSE(call.declared.empty()) << "the module declares no parameter";
    call.SetLayer(6, 4, 6 * 4 + 8, 0x33);
    std::memset(&call.output, 0x6B, sizeof call.output);
    call.input.quality = 0x5EED;
    call.input.outputOriginX = -7;
    minihost::GuardedBuffer output(9, 7, 9 * 4 + 4, 0x44);
    const auto input = Bytes(call.input);
    const auto records = Bytes(call.output);
    const auto layer = Bytes(call.layer);
    std::vector<std::vector<uint8_t>> params;
    for (const velmora::ParamRecord& param : call.declared) params.push_back(Bytes(param));
    const std::vector<velmora::ParamRecord*> handedOver = call.params;
    const auto layerPixels = call.layerPixels.Snapshot();
    const auto outputPixels = output.Snapshot();
    state().ClearCalls();

    EXPECT_EQ(call.Call(GetParam(), &output.buffer()), 0);
    EXPECT_EQ(Bytes(call.input), input);
    EXPECT_EQ(Bytes(call.output), records);
    EXPECT_EQ(Bytes(call.layer), layer);
    for (size_t i = 0; i < params.size(); ++i) {
      EXPECT_EQ(Bytes(call.declared[i]), params[i])
          << "parameter " << i + 1 << ", " << minihost::DeclaredName(module_->declaredParams()[i]);
    }
    EXPECT_EQ(call.params, handedOver);
    EXPECT_EQ(call.layerPixels.Snapshot(), layerPixels);
    EXPECT_EQ(output.Snapshot(), outputPixels);
    EXPECT_TRUE(state().calls().empty());
  }
};

TEST_P(IgnoredCommand, AnswersZeroAndTouchesNothing) {
  ExpectUntouched();
  ASSERT_EQ(host().GlobalSetup(), 0);
  ExpectUntouched();
}

// The last two values are the largest signed and unsigned codes; 0xFFFFFFFF is also -1 to a signed
// comparison.
INSTANTIATE_TEST_SUITE_P(CodesWithoutHandler, IgnoredCommand,
                         ::testing::Values(2u, 5u, 6u, 7u, 8u, 9u, 12u, 13u, 100u, 0x7FFFFFFFu, 0xFFFFFFFFu));

using FlagsTest = ShellTest;

// Every command, succeeding and failing, run on records whose flag words start with
// every bit set: a bit cleared anywhere shows.
TEST_F(FlagsTest, NoCommandClearsAFlagBit) {
  struct Case {
    const char* name;
    std::function<void(minihost::CallRecords&)> run;
  };
  const Case cases[] = {
      {"About", [](minihost::CallRecords& call) { call.Call(kAbout); }},
      {"ParamSetup", [](minihost::CallRecords& call) { call.Call(kParamSetup); }},
      {"FrameSetup", [](minihost::CallRecords& call) { call.Call(kFrameSetup); }},
      {"Render",
       [](minihost::CallRecords& call) {
         call.param("Blur").u.slider.value = 0;
         minihost::GuardedBuffer output(call.layer.u.layer.width + 1, call.layer.u.layer.height + 1);
         call.Call(kRender, &output.buffer());
       }},
      {"GlobalSetup and GlobalRelease",
       [](minihost::CallRecords& call) {
         // Setup starts without a block, and the release after it disposes of the one setup just
         // made, so the host's own block stays for the later cases.
         call.input.globalData = nullptr;
         call.Call(kGlobalSetup);
         call.Call(kGlobalRelease);
       }},
      {"failing GlobalSetup",
       [this](minihost::CallRecords& call) {
         state().FailCall("openStringTable", 5);
         call.input.globalData = nullptr;
         call.Call(kGlobalSetup);
       }},
      {"Render out of memory",
       [this](minihost::CallRecords& call) {
         minihost::GuardedBuffer output(call.layer.u.layer.width + 11, call.layer.u.layer.height + 11);
         // Armed just before the call, so the first newHandle the render makes is the one that
         // fails.
         state().FailNewHandle(1);
         call.Call(kRender, &output.buffer());
       }},
  };
  ASSERT_EQ(host().GlobalSetup(), 0);
  for (const Case& c : cases) {
    minihost::CallRecords call(host());
    call.SetLayer(8, 5, 0, 0xFF);
    // OR-ing bits in leaves ~0u as it is, while a plain assignment such as flags = 0x200200 would
    // drop the other bits and fail the check.
    call.output.flags = ~0u;
    call.output.flags2 = ~0u;
    c.run(call);
    EXPECT_EQ(call.output.flags, ~0u) << c.name;
    EXPECT_EQ(call.output.flags2, ~0u) << c.name;
  }
}

}  // namespace
}  // namespace shelltest
