// PluginDataEntryFunction: one effect, its exact texts and numbers, and the callback's error.
#include <cstring>

#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

using RegistrationTest = ShellTest;

TEST_F(RegistrationTest, RegistersTheOneEffectOnce) {
  std::vector<minihost::Registration> effects;
  EXPECT_EQ(host().Register(&effects), 0);
  EXPECT_EQ(state().calls(), std::vector<std::string>{"registerEffect"});
  // Fatal on purpose: with no registration recorded, effects[0] below would read past the end of
  // an empty vector.
  ASSERT_EQ(effects.size(), 1u);
  const minihost::Registration& effect = effects[0];
  EXPECT_EQ(effect.name, "$$$/VL/Effect/Name/LitharaOuterGlow=Lithara Outer Glow");
  EXPECT_EQ(effect.matchName, "ORVL LLS Outer Glow");
  EXPECT_EQ(effect.category, "$$$/Framewright/FiltersAndEffects/Category/LitharaLayerEffects=Lithara Layer Effects");
  EXPECT_EQ(effect.entryPoint, "FilterMain");
  // The hex digits run from the high byte down, 65 46 4B 54, which is "eFKT". A little-endian
  // machine stores the low byte first, so the next check finds 54 4B 46 65, "TKFe".
  EXPECT_EQ(effect.kind, 0x65464B54u);
  EXPECT_EQ(std::memcmp(&effect.kind, "TKFe", 4), 0) << "the kind's bytes in memory on a little-endian machine";
  EXPECT_EQ(effect.interfaceVersion, 13);
  EXPECT_EQ(effect.interfaceSubversion, 26);
  EXPECT_EQ(effect.reserved, 0u);
}

TEST_F(RegistrationTest, ReturnsTheCallbacksErrorUnchanged) {
  // A nonzero code that differs from the 0 of success, so a version that swallowed or replaced the
  // callback's error would be caught.
  state().FailCall("registerEffect", 37);
  std::vector<minihost::Registration> effects;
  EXPECT_EQ(host().Register(&effects), 37);
  EXPECT_EQ(state().callCount("registerEffect"), 1u);
  EXPECT_TRUE(effects.empty());
}

}  // namespace
}  // namespace shelltest
