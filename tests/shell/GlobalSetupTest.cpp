// GlobalSetup and GlobalRelease: the version, flags and global block on success; on
// either failure the message, the flag and the code, with nothing left behind.
#include <functional>

#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

using GlobalSetupTest = ShellTest;

TEST_F(GlobalSetupTest, DeclaresTheEffectAndKeepsTheBlockInBothRecords) {
  minihost::CallRecords call(host());
  call.output.flags = 0x1;
  call.output.flags2 = 0x2;
  ASSERT_EQ(call.Call(kGlobalSetup), 0);
  EXPECT_EQ(call.output.version, 591361u);
  EXPECT_EQ(call.output.flags, 0x200201u);
  EXPECT_EQ(call.output.flags2, 0x8000002u);
  EXPECT_NE(call.input.globalData, nullptr);
  EXPECT_EQ(call.input.globalData, call.output.globalData);
  EXPECT_EQ(state().calls(), (std::vector<std::string>{"openStringTable", "newHandle"}));
  EXPECT_EQ(state().newHandleSizes(), std::vector<uint64_t>{8});  // the GlobalBlock: one table reference
  EXPECT_EQ(state().liveHandles(), 1u);
  EXPECT_EQ(state().liveStringTables(), 1u);

  state().ClearCalls();
  EXPECT_EQ(call.Call(kGlobalRelease), 0);
  EXPECT_EQ(call.input.globalData, nullptr);
  EXPECT_EQ(call.output.globalData, nullptr);
  EXPECT_EQ(state().calls(), (std::vector<std::string>{"closeStringTable", "disposeHandle"}));
}

// Release closes the table the InputRecord's block names, clears the reference in the block the
// OutputRecord names, and only then disposes of the InputRecord's handle. Two different blocks
// in the two records show which record each step reads.
TEST_F(GlobalSetupTest, ReleaseClosesTheTableClearsTheOutputsBlockThenDisposes) {
  minihost::CallRecords call(host());
  ASSERT_EQ(call.Call(kGlobalSetup), 0);
  void* outputsBlock[1] = {reinterpret_cast<void*>(uintptr_t{0x5EED})};
  void* outputsSlot = outputsBlock;
  call.output.globalData = &outputsSlot;
  state().ClearCalls();

  EXPECT_EQ(call.Call(kGlobalRelease), 0);
  EXPECT_EQ(state().calls(), (std::vector<std::string>{"closeStringTable", "disposeHandle"}));
  EXPECT_EQ(state().liveStringTables(), 0u);  // the table the InputRecord's block named
  EXPECT_EQ(state().liveHandles(), 0u);
  EXPECT_EQ(outputsBlock[0], nullptr);
  EXPECT_EQ(call.input.globalData, nullptr);
  EXPECT_EQ(call.output.globalData, nullptr);
}

TEST_F(GlobalSetupTest, ReleaseWithoutABlockDoesNothing) {
  minihost::CallRecords call(host());
  EXPECT_EQ(call.Call(kGlobalRelease), 0);
  EXPECT_TRUE(state().calls().empty());
}

struct SetupFailure {
  const char* name;
  std::function<void(minihost::HostState&)> arm;
  int32_t code;
  std::vector<std::string> calls;
};

void PrintTo(const SetupFailure& c, std::ostream* out) { *out << c.name; }

class FailingGlobalSetup : public ShellTest, public ::testing::WithParamInterface<SetupFailure> {};

// closeStringTable runs exactly when the service left something in the reference.
TEST_P(FailingGlobalSetup, ShowsTheMessageAndLeavesNothingBehind) {
  GetParam().arm(state());
  minihost::CallRecords call(host());
  void* unrelated = nullptr;
  const velmora::Handle sentinel = &unrelated;
  call.input.globalData = sentinel;
  call.output.globalData = sentinel;
  call.output.flags = 0x1;
  EXPECT_EQ(call.Call(kGlobalSetup), GetParam().code);
  EXPECT_EQ(call.output.flags, 0x101u);
  EXPECT_EQ(call.output.flags2, 0u);
  EXPECT_EQ(call.output.version, 0u);
  EXPECT_STREQ(call.output.message, "Lithara Outer Glow could not be initialized.");
  EXPECT_EQ(call.input.globalData, sentinel);
  EXPECT_EQ(call.output.globalData, sentinel);
  EXPECT_EQ(state().calls(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailingGlobalSetup,
    ::testing::Values(
        SetupFailure{"string_table_leaving_the_descriptor",
                     [](minihost::HostState& s) { s.FailCall("openStringTable", 21); }, 21,
                     {"openStringTable", "closeStringTable", "copyText"}},
        SetupFailure{"string_table_leaving_null",
                     [](minihost::HostState& s) {
                       s.FailCall("openStringTable", -9);
                       s.SetFailedOpenLeaves(minihost::FailedOpenLeaves::Null);
                     },
                     -9, {"openStringTable", "copyText"}},
        SetupFailure{"string_table_leaving_a_live_table",
                     [](minihost::HostState& s) {
                       s.FailCall("openStringTable", 3);
                       s.SetFailedOpenLeaves(minihost::FailedOpenLeaves::LiveTable);
                     },
                     3, {"openStringTable", "closeStringTable", "copyText"}},
        SetupFailure{"allocation", [](minihost::HostState& s) { s.FailNewHandle(1); }, 4,
                     {"openStringTable", "newHandle", "closeStringTable", "copyText"}}),
    [](const ::testing::TestParamInfo<SetupFailure>& param) { return param.param.name; });

// After a failed setup nothing dereferences a block: texts come from the defaults and
// release is a no-op.
TEST_F(GlobalSetupTest, AfterAFailedSetupCommandsUseTheDefaults) {
  state().FailNewHandle(1);
  EXPECT_EQ(host().GlobalSetup(), 4);
  EXPECT_EQ(host().globalData(), nullptr);
  state().ClearCalls();
  std::string text;
  EXPECT_EQ(host().About(&text), 0);
  EXPECT_EQ(text, kDefaultAbout);
  std::vector<velmora::ParamRecord> params;
  EXPECT_EQ(host().ParamSetup(&params), 0);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_STREQ(params[2].name, "Intensity");
  EXPECT_EQ(host().GlobalRelease(), 0);
  EXPECT_EQ(state().callCount("getString"), 0u);
  EXPECT_EQ(state().callCount("closeStringTable"), 0u);
  EXPECT_EQ(state().callCount("disposeHandle"), 0u);
}

}  // namespace
}  // namespace shelltest
