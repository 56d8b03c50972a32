// The render scales a host would render a layer at: at a reduced scale only a layer whose output at
// full resolution stays within the host's limit, checked from frame setup's own geometry, per axis,
// whatever the module's cap would have made of the side.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OpenEffect.h"
#include "glow/Finish.h"
#include "glow/ParameterNames.h"
#include "glow/Settings.h"

namespace glow {
namespace {

const minihost::OpenedEffect& Effect() {
  static const std::unique_ptr<minihost::OpenedEffect> effect = [] {
    std::string error;
    auto opened = minihost::OpenEffect(OG_MODULE_PATH, &error);
    if (opened == nullptr) throw std::runtime_error(error);
    return opened;
  }();
  return *effect;
}

TEST(CheckRenderScale, RefusesAnAxisWhoseOutputAtFullResolutionPassesTheHostsLimit) {
  const struct {
    const char* name;
    int32_t width;
    int32_t height;
    const char* scale;
    const char* blur;
    const char* refusal;  // what the message says is past the limit; null: accepted
    int32_t outputWidth;  // when accepted
  } kCases[] = {
      {"a tiny layer at 1/65536", 16, 16, "1/65536", "5", "width and height", 0},
      {"a tiny layer at the largest denominator", 4, 4, "1/4294967295", "5", "width and height", 0},
      {"a 1080p layer at 1/16", 1920, 1080, "1/16", "5", "width", 0},
      {"a 1080p layer at 1/15", 1920, 1080, "1/15", "5", nullptr, 1921},
      {"only the axis whose scale is reduced", 16, 16, "1/1,1/65536", "5", "height", 0},
      {"a side exactly at the limit at full resolution", 14999, 8, "1/2", "0", nullptr, 15000},
      {"a side one past it", 15000, 8, "1/2", "0", "width", 0},
      {"a scale in lowest terms first", 14999, 8, "1000/2000", "0", nullptr, 15000},
      // 65536 x 65536 wraps to 0 in frame setup's 32-bit product, which then caps nothing.
      {"a product that wraps in 32 bits", 65535, 8, "1/65536,1/1", "0", "width", 0},
      // At 1/1 the module's own cap stands, as a host renders such a layer.
      {"a full-resolution layer past the cap", 40000, 8, "1/1", "5", nullptr, 30000},
      {"a full-resolution scale written otherwise", 40000, 8, "7/7", "5", nullptr, 30000},
  };
  for (const auto& c : kCases) {
    Settings settings;
    std::string error;
    ASSERT_TRUE(ReadRenderScale("--render-scale", c.scale, &settings.scale, &error)) << error;
    ParameterValue blur;
    ASSERT_TRUE(ReadParameter(kParameterNames[0], "--blur", c.blur, &blur, &error)) << error;
    settings.Give(blur);
    minihost::EffectSettings bound;
    bool usage = false;
    ASSERT_TRUE(BindSettings(settings, Effect().params, &bound, &error, &usage)) << error;
    ResultGeometry geometry;
    ASSERT_EQ(PlanResult(*Effect().host, c.width, c.height, bound, settings.canvas, &geometry), 0) << c.name;
    error.clear();
    const bool accepted = CheckRenderScale("--render-scale", bound, c.width, c.height, geometry, &error);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(accepted) << c.name << ": " << error;
      EXPECT_EQ(geometry.outputWidth, c.outputWidth) << c.name;
      continue;
    }
    EXPECT_FALSE(accepted) << c.name;
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height) + " layer";
    EXPECT_EQ(error.rfind(std::string("--render-scale ") + c.scale + " is refused for a " + size, 0), 0u)
        << c.name << ": " << error;
    EXPECT_NE(error.find(std::string("output's ") + c.refusal + " at full resolution would pass 30000 pixels"),
              std::string::npos)
        << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace glow
