// The settings every front end maps onto: the table of names against what the module declares,
// the readers' refusals in the caller's own words, and the binding to the declared records.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "OpenEffect.h"
#include "glow/ParameterNames.h"
#include "glow/Settings.h"

namespace glow {
namespace {

// Follows a setting from its text to the value bound for the module. The readers turn text into a
// ParameterValue, Settings collects these, and BindSettings matches them with the declared records
// and fills EffectSettings. Declared opens the module once and shares its records among the tests,
// so they must treat the list as read-only. Row, Read and SliderValue are the lookups the tests
// use to get into the name table and out of the bound result.
const std::vector<velmora::ParamRecord>& Declared() {
  // The static pointer keeps the opened effect for the rest of the run, which the returned
  // reference to its params depends on.
  static const std::unique_ptr<minihost::OpenedEffect> effect = [] {
    std::string error;
    auto opened = minihost::OpenEffect(OG_MODULE_PATH, &error);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this lambda
    // must return one.
    EXPECT_NE(opened, nullptr) << error;
    return opened;
  }();
  static const std::vector<velmora::ParamRecord> kNone;
  // If the module did not open, callers get an empty list instead of a null dereference.
  return effect ? effect->params : kNone;
}

// Adding a parameter to the effect is the module's files and one row of the table: every front
// end then has a name for it. A row missing, or a column left empty, fails here.
TEST(ParameterNames, EveryDeclaredParameterHasANameInEveryFrontEnd) {
  // With an empty list the loop below would check nothing and pass.
  ASSERT_FALSE(Declared().empty());
  for (const velmora::ParamRecord& param : Declared()) {
    const std::string name = minihost::DeclaredName(param);
    const ParameterNames* row = nullptr;
    for (const ParameterNames& names : kParameterNames) {
      if (name == names.declaredName) row = &names;
    }
    ASSERT_NE(row, nullptr) << name << " has no row in kParameterNames";
    const int32_t type = row->kind == ParameterKind::Colour ? velmora::kParamColour : velmora::kParamFixedSlider;
    EXPECT_EQ(param.type, type) << name << ": the row's kind is not the declared one";
    // The two alias columns are left out because a row may have none; the next test skips null
    // aliases.
    for (const char* column : {row->option, row->valueName, row->keyword, row->frei0rName, row->geglName, row->help}) {
      EXPECT_TRUE(column != nullptr && *column != '\0') << name << " lacks a name in a front end's column";
    }
  }
  // Each declared parameter has found its row by now, so a larger count means a surplus or
  // repeated row.
  EXPECT_EQ(kParameterNameCount, Declared().size()) << "a row names a parameter the module does not declare";
}

// Within one front end no two parameters share a name, aliases included.
TEST(ParameterNames, NoFrontEndNamesTwoParametersAlike) {
  // Takes pointers to members, so one lambda can gather any column of the table. A null alias
  // pointer means the front end has no alias column, and a null field means this row has no alias.
  const auto names = [](auto column, auto alias) {
    std::vector<std::string> all;
    for (const ParameterNames& row : kParameterNames) {
      all.push_back(row.*column);
      if (alias != nullptr && row.*alias != nullptr) all.push_back(row.*alias);
    }
    return all;
  };
  using Column = const char* ParameterNames::*;
  // The first entry spells out the pair type, and the braced entries after it take that type.
  for (const auto& [column, alias] : {std::pair<Column, Column>{&ParameterNames::option, &ParameterNames::optionAlias},
                                      {&ParameterNames::keyword, &ParameterNames::keywordAlias},
                                      {&ParameterNames::frei0rName, nullptr},
                                      {&ParameterNames::geglName, nullptr}}) {
    std::vector<std::string> all = names(column, alias);
    std::sort(all.begin(), all.end());
    // Sorting puts equal names side by side, so a single pass over neighbours finds any repeat.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  }
}

// Returns the table's own row, not a copy, so its address can be compared with the names pointer
// kept in Settings. An unknown name throws, which fails the test that asked.
const ParameterNames& Row(const char* declaredName) {
  for (const ParameterNames& names : kParameterNames) {
    if (std::string(names.declaredName) == declaredName) return names;
  }
  throw std::out_of_range(declaredName);
}

// Every reader refuses in the words of the front end that called it, quoting the text as given.
TEST(Readers, RefuseNamingTheCallersNameAndTheText) {
  std::string error;
  ParameterValue value;
  EXPECT_FALSE(ReadParameter(Row("Blur"), "blur", "1e3", &value, &error));
  EXPECT_EQ(error, "blur takes a decimal number, not '1e3'");
  EXPECT_FALSE(ReadParameter(Row("Color"), "--color", "orange-ish", &value, &error));
  // rfind with position 0 tests only the start of the message. The list of accepted forms in the
  // middle is left unchecked, and the quoted text is looked for separately.
  EXPECT_EQ(error.rfind("--color takes a colour as #rgb", 0), 0u) << error;
  EXPECT_NE(error.find(", not 'orange-ish'"), std::string::npos) << error;
  RenderScale scale;
  EXPECT_FALSE(ReadRenderScale("render_scale", "2/1", &scale, &error));
  EXPECT_EQ(error, "render_scale takes N/D or NX/DX,NY/DY with whole numbers 1 <= N <= D, not '2/1'");
  // Starts at 7 so that the check after the refusal can show that a refused text leaves the
  // caller's value alone.
  int32_t quality = 7;
  EXPECT_FALSE(ReadQuality("quality", "fast", &quality, &error));
  EXPECT_EQ(error, "quality takes best or draft, not 'fast'");
  EXPECT_EQ(quality, 7);
  CanvasMode canvas = CanvasMode::Effect;
  EXPECT_FALSE(ReadCanvas("--canvas", "odd", &canvas, &error));
  EXPECT_EQ(error, "--canvas takes effect, layer or even, not 'odd'");
  ASSERT_TRUE(ReadQuality("quality", "draft", &quality, &error));
  EXPECT_EQ(quality, kQualityDraft);
  ASSERT_TRUE(ReadCanvas("canvas", "even", &canvas, &error));
  EXPECT_EQ(canvas, CanvasMode::Even);
}

// Reads a value that is expected to be good. A refusal is recorded as a failure, but the test goes
// on with a default ParameterValue.
ParameterValue Read(const char* declaredName, const std::string& name, const std::string& text) {
  ParameterValue value;
  std::string error;
  EXPECT_TRUE(ReadParameter(Row(declaredName), name, text, &value, &error)) << error;
  return value;
}

// Looks up a bound slider by its declared name. std::get throws if the value is held as another
// type, and a missing name is recorded as a failure before 0 is returned.
int32_t SliderValue(const minihost::EffectSettings& bound, const char* name) {
  for (const minihost::EffectSettings::Value& value : bound.values) {
    if (value.name == name) return std::get<int32_t>(value.value);
  }
  ADD_FAILURE() << name << " not bound";
  return 0;
}

TEST(BindSettings, BindsGivenValuesByDeclaredNameAndLeavesTheRestToTheDefaults) {
  Settings settings;
  settings.Give(Read("Intensity", "intensity", "150"));
  settings.Give(Read("Blur", "blur", "3"));
  settings.Give(Read("Blur", "blur", "12.5"));  // a later value wins
  // The horizontal scale can be reduced, 1000/2000 to 1/2, while 2/3 is already in lowest terms
  // and must come through unchanged.
  settings.scale = {1000, 2000, 2, 3};
  settings.quality = kQualityDraft;
  // Three calls to Give leave two entries, since the second Blur replaces the first.
  ASSERT_EQ(settings.parameters.size(), 2u);
  EXPECT_EQ(settings.parameters[0].names, &Row("Blur")) << "the list keeps the table's order";
  minihost::EffectSettings bound;
  std::string error;
  bool usage = true;
  ASSERT_TRUE(BindSettings(settings, Declared(), &bound, &error, &usage)) << error;
  EXPECT_EQ(bound.values.size(), 2u) << "the colour is left to its declared default";
  // 12.5 in 16.16 is 12.5 * 65536 = 819200; the earlier 3 would have given 196608.
  EXPECT_EQ(SliderValue(bound, "Blur"), 819200);
  EXPECT_EQ(SliderValue(bound, "Intensity"), 150 << 16);
  // The scale in lowest terms, as a host hands it over.
  EXPECT_EQ(bound.downsampleXNum, 1);
  EXPECT_EQ(bound.downsampleXDen, 2u);
  EXPECT_EQ(bound.downsampleYNum, 2);
  EXPECT_EQ(bound.downsampleYDen, 3u);
  EXPECT_EQ(bound.quality, kQualityDraft);
}

TEST(BindSettings, RefusesValuesOutsideTheDeclaredRangeAndModulesLackingAParameter) {
  // 50.00001 * 65536 is about 3276800.66, which rounds to 3276801, one step past the limit of
  // 3276800. The message must quote the text as typed, because that value printed to one place
  // would read 50.0.
  const struct {
    const char* declaredName;
    const char* text;
    const char* message;
  } kCases[] = {
      {"Blur", "50.00001", "blur 50.00001 is outside Blur's range, 0.0 to 50.0"},
      {"Blur", "-1", "blur -1 is outside Blur's range, 0.0 to 50.0"},
      {"Intensity", "99999", "intensity 99999 is outside Intensity's range, 0.0 to 600.0"},
  };
  for (const auto& c : kCases) {
    Settings settings;
    const ParameterNames& row = Row(c.declaredName);
    // The keyword is passed as the caller's name, so messages open with "blur" while the range is
    // given under the declared name, "Blur".
    settings.Give(Read(c.declaredName, row.keyword, c.text));
    minihost::EffectSettings bound;
    std::string error;
    // Starts as the opposite of what is expected, so the check below proves that BindSettings set
    // it.
    bool usage = false;
    EXPECT_FALSE(BindSettings(settings, Declared(), &bound, &error, &usage)) << c.text;
    EXPECT_TRUE(usage) << c.text;
    EXPECT_EQ(error, c.message);
  }
  // A module that declares no Intensity: the module is at fault, not the values.
  std::vector<velmora::ParamRecord> withoutIntensity;
  for (const velmora::ParamRecord& param : Declared()) {
    if (minihost::DeclaredName(param) != "Intensity") withoutIntensity.push_back(param);
  }
  minihost::EffectSettings bound;
  std::string error;
  bool usage = true;
  // The settings are empty, so the refusal does not depend on a value being given for Intensity:
  // the parameter's absence from the module is enough.
  EXPECT_FALSE(BindSettings(Settings{}, withoutIntensity, &bound, &error, &usage));
  EXPECT_FALSE(usage);
  EXPECT_EQ(error, "the module declares no fixed slider named Intensity");
}

}  // namespace
}  // namespace glow
