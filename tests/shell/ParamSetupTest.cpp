// ParamSetup: Color, Blur and Intensity with their exact records; a refusal ends it;
// translated names are cut to the 32-byte field between characters.
#include <cstring>
#include <stdexcept>

#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

velmora::ParamRecord Cleared() {
  velmora::ParamRecord record;
  std::memset(&record, 0, sizeof record);
  return record;
}

velmora::ParamRecord ExpectedColour() {
  velmora::ParamRecord record = Cleared();
  record.type = 5;
  std::strcpy(record.name, "Color");
  record.u.colour.colour = {0xFF, 0xFA, 0xFA, 0xBE};
  record.u.colour.defaultColour = {0xFF, 0xFA, 0xFA, 0xBE};
  return record;
}

velmora::ParamRecord ExpectedSlider(const char* name, int32_t value, int32_t maximum) {
  velmora::ParamRecord record = Cleared();
  record.type = 2;
  std::strcpy(record.name, name);
  record.u.slider.value = value;
  record.u.slider.validMin = 0;
  record.u.slider.validMax = maximum;
  record.u.slider.sliderMin = 0;
  record.u.slider.sliderMax = maximum;
  record.u.slider.defaultValue = value;
  record.u.slider.precision = 1;
  return record;
}

// Byte for byte, so that a stray byte anywhere in the 176 shows.
void ExpectSameRecord(const velmora::ParamRecord& actual, const velmora::ParamRecord& expected) {
  const auto* a = reinterpret_cast<const uint8_t*>(&actual);
  const auto* e = reinterpret_cast<const uint8_t*>(&expected);
  size_t offset = 0;
  while (offset < sizeof actual && a[offset] == e[offset]) ++offset;
  EXPECT_EQ(offset, sizeof actual) << expected.name << " differs first at byte " << offset;
}

using ParamSetupTest = ShellTest;

TEST_F(ParamSetupTest, AddsTheThreeParametersExactly) {
  for (bool withGlobalBlock : {false, true}) {
    SCOPED_TRACE(withGlobalBlock ? "with a global block" : "without a global block");
    if (withGlobalBlock) {
      ASSERT_EQ(host().GlobalSetup(), 0);
    }
    minihost::CallRecords call(host());
    state().ClearAddedParams();
    ASSERT_EQ(call.Call(kParamSetup), 0);
    EXPECT_EQ(call.output.paramCount, 4);
    const std::vector<velmora::ParamRecord> params = state().addedParams();
    ASSERT_EQ(params.size(), 3u);
    ExpectSameRecord(params[0], ExpectedColour());
    ExpectSameRecord(params[1], ExpectedSlider("Blur", 327680, 3276800));
    ExpectSameRecord(params[2], ExpectedSlider("Intensity", 0, 39321600));
  }
}

// The stand-in host starts every record it builds from what the module declares, learnt by a host
// of its own: none of this host's calls is spent on it. It hands FilterMain one record for the
// layer and one per declared parameter, found by declared index or name alike.
TEST_F(ParamSetupTest, TheHostStartsItsRecordsFromTheDeclaredParameters) {
  const std::vector<velmora::ParamRecord>& declared = host().declaredParams();
  ASSERT_EQ(declared.size(), 3u);
  ExpectSameRecord(declared[0], ExpectedColour());
  ExpectSameRecord(declared[1], ExpectedSlider("Blur", 327680, 3276800));
  ExpectSameRecord(declared[2], ExpectedSlider("Intensity", 0, 39321600));
  minihost::CallRecords call(host());
  ASSERT_EQ(call.params.size(), 4u);
  EXPECT_EQ(call.params[0], &call.layer);
  const velmora::ParamRecord colour = ExpectedColour();
  EXPECT_EQ(std::memcmp(&call.param("Color").u.colour, &colour.u.colour, sizeof colour.u.colour), 0);
  EXPECT_EQ(call.param("Blur").u.slider.value, 327680);
  EXPECT_EQ(call.param("Intensity").u.slider.value, 0);
  for (int32_t index = 1; index <= 3; ++index) {
    EXPECT_EQ(&call.param(index), call.params[static_cast<size_t>(index)]);
    EXPECT_EQ(call.param(index).type, declared[static_cast<size_t>(index) - 1].type);
  }
  EXPECT_THROW(call.param(4), std::out_of_range);
  EXPECT_THROW(call.param("Distance"), std::out_of_range);
  EXPECT_TRUE(state().calls().empty());
}

TEST_F(ParamSetupTest, AHostThatRefusesTheSecondParameterGetsItsCodeBack) {
  ASSERT_EQ(host().GlobalSetup(), 0);
  state().FailCall("addParam", 9, 2);
  state().ClearCalls();
  minihost::CallRecords call(host());
  call.output.paramCount = -7;
  EXPECT_EQ(call.Call(kParamSetup), 9);
  EXPECT_EQ(state().callCount("addParam"), 2u);
  EXPECT_EQ(state().addedParams().size(), 1u);
  EXPECT_EQ(call.output.paramCount, -7);
}

TEST_F(ParamSetupTest, CutsOverlongTranslatedNamesBetweenCharacters) {
  // 31 bytes of name fit before the terminating zero.
  state().SetTranslations({
      {StringKey(1), Repeat("é", 20)},        // 2-byte characters: 15 fit
      {StringKey(4), "B" + Repeat("€", 20)},  // 3-byte characters after one byte: 10 fit
      {StringKey(5), Repeat("😀", 10)},       // 4-byte characters: 7 fit
  });
  ASSERT_EQ(host().GlobalSetup(), 0);
  std::vector<velmora::ParamRecord> params;
  ASSERT_EQ(host().ParamSetup(&params), 0);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(std::string(params[0].name), Repeat("é", 15));
  EXPECT_EQ(std::string(params[1].name), "B" + Repeat("€", 10));
  EXPECT_EQ(std::string(params[2].name), Repeat("😀", 7));
}

}  // namespace
}  // namespace shelltest
