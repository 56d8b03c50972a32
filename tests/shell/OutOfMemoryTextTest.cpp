// The out-of-memory message: the index-8 text handed to formatText as the format with no values,
// every '%' of a translation that does not begin "%%" escaped first, so that "%%" shows as "%",
// any other conversion shows as written and none reaches the host's formatting; cut between
// characters to the message.
#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

constexpr const char* kDefaultOutOfMemory = "Not enough memory to create blur for Lithara Layer Effect.";

struct OutOfMemoryCase {
  const char* name;
  std::string translated;  // empty: no translation
  std::string expected;
};

void PrintTo(const OutOfMemoryCase& c, std::ostream* out) { *out << c.name; }

class OutOfMemoryText : public ShellTest, public ::testing::WithParamInterface<OutOfMemoryCase> {};

TEST_P(OutOfMemoryText, IsTheTranslationFormattedWithNoConversionReachingTheHost) {
  if (!GetParam().translated.empty()) state().SetTranslations({{StringKey(8), GetParam().translated}});
  ASSERT_EQ(host().GlobalSetup(), 0);
  minihost::CallRecords call(host());
  call.SetLayer(4, 3);
  minihost::GuardedBuffer out(15, 14);
  state().FailNewHandle(1);
  state().ClearCalls();
  EXPECT_EQ(call.Call(kRender, &out.buffer()), velmora::OutOfMemory);
  EXPECT_EQ(std::string(call.output.message), GetParam().expected);
  EXPECT_NE(call.output.flags & velmora::kFlagShowErrorMessage, 0u);
  EXPECT_EQ(state().callCount("formatText"), 1u);
  EXPECT_EQ(state().callCount("copyText"), 0u);
  // A conversion reaching the host's formatting is a violation, which the fixture reports.
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OutOfMemoryText,
    ::testing::Values(
        OutOfMemoryCase{"default_text", "", kDefaultOutOfMemory},
        OutOfMemoryCase{"escaped_percent", "Speicher zu 100%% belegt", "Speicher zu 100% belegt"},
        OutOfMemoryCase{"string_conversion", "Kein Speicher für %s", "Kein Speicher für %s"},
        OutOfMemoryCase{"number_and_store_conversions", "%ld %d %n %lld", "%ld %d %n %lld"},
        OutOfMemoryCase{"trailing_percent", "Speicher 100%", "Speicher 100%"},
        OutOfMemoryCase{"odd_run_of_percents", "%%%s%%%", "%%s%%"},
        OutOfMemoryCase{"escaped_percents_overlong", Repeat("%%", 400), Repeat("%", 299)},
        OutOfMemoryCase{"long_run_of_percents", Repeat("%", 1000), Repeat("%", 299)},
        OutOfMemoryCase{"two_byte_characters", Repeat("é", 400), Repeat("é", 149)},
        OutOfMemoryCase{"percents_between_characters", Repeat("€%", 100), Repeat("€%", 74) + "€"}),
    [](const ::testing::TestParamInfo<OutOfMemoryCase>& param) { return param.param.name; });

}  // namespace
}  // namespace shelltest
