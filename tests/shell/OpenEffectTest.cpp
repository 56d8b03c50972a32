// The one way in that every front end takes: a module opened in one call, each way it can fail
// in one message form, and the default module found relative to the binary that asks.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "HostState.h"
#include "OpenEffect.h"

namespace {

namespace fs = std::filesystem;

// An object of this test binary: where FindDefaultModule looks from.
const char kThisBinary = 0;

TEST(OpenEffect, OpensRegistersSetsUpAndLearnsTheDeclarations) {
  std::string error;
  // Starts at a value that success must overwrite, so the None check below fails if OpenEffect
  // leaves the fault untouched.
  minihost::OpenFault fault = minihost::OpenFault::Missing;
  const std::unique_ptr<minihost::OpenedEffect> effect = minihost::OpenEffect(OG_MODULE_PATH, &error, &fault);
  ASSERT_NE(effect, nullptr) << error;
  EXPECT_EQ(fault, minihost::OpenFault::None);
  EXPECT_EQ(effect->path, OG_MODULE_PATH);
  ASSERT_EQ(effect->effects.size(), 1u);
  EXPECT_EQ(effect->effects[0].matchName, "ORVL LLS Outer Glow");
  ASSERT_EQ(effect->params.size(), 3u);
  // The list holds declared parameters only, from zero and without the layer: Color is 0 and Blur
  // is 1, whereas a call's own records put the layer at 0.
  EXPECT_EQ(minihost::DeclaredName(effect->params[1]), "Blur");
  EXPECT_NE(effect->host->globalData(), nullptr);
  EXPECT_TRUE(effect->host->state().violations().empty());
}

TEST(OpenEffect, EachFailureIsOneMessageNamingTheModule) {
  const std::string missing = (fs::temp_directory_path() / "no-such-module.vlx").u8string();
  // temp_directory_path() throws unless its result is a directory, so this path surely exists and
  // can only fail for being a folder.
  const std::string folder = fs::temp_directory_path().u8string();
  const struct {
    const char* name;
    std::string path;
    minihost::OpenFault fault;
    std::string message;
  } kCases[] = {
      {"missing", missing, minihost::OpenFault::Missing, "cannot load " + missing + ": no such file"},
      {"a folder", folder, minihost::OpenFault::Folder, folder + ": is a folder, not an effect module"},
      {"without FilterMain", OG_PARTIAL_MODULE_PATH, minihost::OpenFault::NotLoadable,
       std::string("cannot load ") + OG_PARTIAL_MODULE_PATH + ": the module does not export FilterMain"},
      {"a step that fails", OG_SETUP_FAILS_MODULE_PATH, minihost::OpenFault::Setup,
       std::string(OG_SETUP_FAILS_MODULE_PATH) + ": global setup failed (error 9)"},
  };
  for (const auto& c : kCases) {
    std::string error;
    // No case expects None, so a failure that forgets to report its fault shows up here.
    minihost::OpenFault fault = minihost::OpenFault::None;
    EXPECT_EQ(minihost::OpenEffect(c.path, &error, &fault), nullptr) << c.name;
    EXPECT_EQ(fault, c.fault) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(FindDefaultModule, TriesThePlacesInOrderFromTheCallersFolder) {
  std::error_code status;
  // On failure read_symlink gives an empty path and sets status, so taking the parent first does
  // no harm.
  const fs::path here = fs::read_symlink("/proc/self/exe", status).parent_path();
  if (status) GTEST_SKIP() << "no /proc/self/exe here";
  // Candidates are resolved from the binary's folder: from /b/tests, a module at /b/mod/x.vlx
  // becomes "../mod/x.vlx".
  const std::string built = fs::relative(fs::u8path(OG_MODULE_PATH), here).u8string();
  std::string error;
  // The first candidate does not exist, so the search must go on to the second. Paths compare
  // element by element, hence the normal form: "/b/tests/../mod" would not equal "/b/mod".
  EXPECT_EQ(minihost::FindDefaultModule(&kThisBinary, {{"absent/one.vlx", built}}, "the tests", &error),
            fs::u8path(OG_MODULE_PATH).lexically_normal());
  EXPECT_EQ(minihost::FindDefaultModule(&kThisBinary, {{"absent/one.vlx", "../absent/two.vlx"}}, "the tests", &error),
            fs::path());
  // Both places are named in the order tried, with ".." folded away: from /b/tests the second
  // reads /b/absent/two.vlx.
  EXPECT_EQ(error, "no effect module found beside the tests; looked for " + (here / "absent/one.vlx").u8string() +
                       " and " + (here.parent_path() / "absent/two.vlx").u8string());
}

}  // namespace
