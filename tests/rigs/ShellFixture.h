// One loaded module for the whole suite and a fresh stand-in host per test; every test
// ends with the host having seen no violation and nothing left live.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HostCall.h"
#include "HostState.h"
#include "MiniHost.h"

namespace shelltest {

constexpr uint32_t kAbout = 0;
constexpr uint32_t kGlobalSetup = 1;
constexpr uint32_t kGlobalRelease = 3;
constexpr uint32_t kParamSetup = 4;
constexpr uint32_t kFrameSetup = 10;
constexpr uint32_t kRender = 11;

// The about text the module formats when no translation applies.
inline const std::string kDefaultAbout =
    "Lithara Outer Glow, v1.2#{cr}#{cr}Copyright 2023-2026 ORVL#{cr}#{cr}"
    "Recreates Lithara#{rsquo}s Outer Glow layer effect.";

// The key of string `index` in the shared layer-style table.
inline std::string StringKey(int index) {
  std::string digits = std::to_string(index);
  return "$$$/VL/LitharaLayerStyleSupport/LStr/" + std::string(4 - digits.size(), '0') + digits;
}

inline std::string Repeat(const std::string& text, size_t times) {
  std::string repeated;
  for (size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

class ShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    module_ = minihost::Module::Load(OG_MODULE_PATH, &error);
    ASSERT_NE(module_, nullptr) << error;
  }
  static void TearDownTestSuite() { module_.reset(); }

  void SetUp() override {
    ASSERT_NE(module_, nullptr);
    host_ = std::make_unique<minihost::Host>(*module_);
    host_->state().KeepCallLog(true);  // the tests read the host calls
    // The strict form: a pixel function that writes past its pixel is a violation here, where in
    // place it would write its neighbour unseen (the render tests' rig keeps the tools' form).
    host_->state().SetIterateForm(minihost::IterateForm::Copying);
  }

  void TearDown() override {
    if (host_->globalData() != nullptr) host_->GlobalRelease();
    const std::vector<std::string> violations = state().violations();
    for (const std::string& line : violations) ADD_FAILURE() << "host violation: " << line;
    EXPECT_EQ(state().liveHandles(), 0u);
    EXPECT_EQ(state().liveStringTables(), 0u);
    host_.reset();
  }

  minihost::Host& host() { return *host_; }
  minihost::HostState& state() { return host_->state(); }

  static inline std::unique_ptr<minihost::Module> module_;
  std::unique_ptr<minihost::Host> host_;
};

}  // namespace shelltest
