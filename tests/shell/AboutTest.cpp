// About: the index-12 text formatted with the version 1.2, in the default and in a
// translated text; a translated text that is no safe format falls back to the default,
// and one too long for the message is cut between characters.
#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

using AboutTest = ShellTest;

TEST_F(AboutTest, FormatsTheDefaultTextWithTheVersion) {
  ASSERT_EQ(host().GlobalSetup(), 0);
  state().ClearCalls();
  std::string text;
  EXPECT_EQ(host().About(&text), 0);
  EXPECT_EQ(text, kDefaultAbout);
  EXPECT_EQ(state().calls(), (std::vector<std::string>{"getString", "formatText"}));
}

TEST_F(AboutTest, WithoutAGlobalBlockUsesTheDefaultText) {
  std::string text;
  EXPECT_EQ(host().About(&text), 0);
  EXPECT_EQ(text, kDefaultAbout);
  EXPECT_EQ(state().calls(), std::vector<std::string>{"formatText"});
}

struct AboutCase {
  const char* name;
  std::string translated;
  std::string expected;
};

void PrintTo(const AboutCase& c, std::ostream* out) { *out << c.name; }

class TranslatedAbout : public ShellTest, public ::testing::WithParamInterface<AboutCase> {};

TEST_P(TranslatedAbout, WritesWhatTheTranslationAllowsSafely) {
  state().SetTranslations({{StringKey(12), GetParam().translated}});
  ASSERT_EQ(host().GlobalSetup(), 0);
  std::string text;
  EXPECT_EQ(host().About(&text), 0);
  EXPECT_EQ(text, GetParam().expected);
  EXPECT_LE(text.size(), 299u);
}

// "%ld" prints one byte per version number here, "%%" one byte for two: the cut is made
// on what the host writes, not on the format.
INSTANTIATE_TEST_SUITE_P(
    Texts, TranslatedAbout,
    ::testing::Values(
        AboutCase{"translated", "Lithara Äußeres Leuchten, Version %ld.%ld (100%%)",
                  "Lithara Äußeres Leuchten, Version 1.2 (100%)"},
        AboutCase{"no_conversion", "Äußeres Leuchten", "Äußeres Leuchten"},
        AboutCase{"one_conversion", "Version %ld", "Version 1"},
        AboutCase{"string_and_store_conversions", "%s%n%ld%ld%ld", kDefaultAbout},
        AboutCase{"three_numbers", "v%ld.%ld.%ld", kDefaultAbout},
        AboutCase{"int_conversion", "v%d.%d", kDefaultAbout},
        AboutCase{"long_long_conversion", "v%lld", kDefaultAbout},
        AboutCase{"trailing_percent", "v%ld.%ld 100%", kDefaultAbout},
        AboutCase{"two_byte_characters", "v%ld.%ld " + Repeat("é", 400), "v1.2 " + Repeat("é", 147)},
        AboutCase{"three_byte_characters", "v%ld.%ld " + Repeat("€", 400), "v1.2 " + Repeat("€", 98)},
        AboutCase{"four_byte_characters", Repeat("😀", 100), Repeat("😀", 74)},
        AboutCase{"percent_signs", Repeat("%%", 400), Repeat("%", 299)},
        AboutCase{"numbers_at_the_end", Repeat("a", 297) + "%ld.%ld", Repeat("a", 297) + "1."},
        AboutCase{"plain_overlong", Repeat("x", 1000), Repeat("x", 299)}),
    [](const ::testing::TestParamInfo<AboutCase>& param) { return param.param.name; });

}  // namespace
}  // namespace shelltest
