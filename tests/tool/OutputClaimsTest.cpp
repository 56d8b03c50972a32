// Outputs claimed by the file they reach: the names that lead to one file, on each system's terms.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "place/OutputClaims.h"
#include "TestPng.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::WriteBytes;

#if defined(_WIN32)
// Decides the rows below whose names differ only in case: x.png and X.png must clash where this is
// true and stay apart where it is false.
constexpr bool kCaseBlindNames = true;
#else
constexpr bool kCaseBlindNames = false;
#endif

TEST(OutputClaims, OutputsReachingOneFileClashWhateverNamesLeadThere) {
  ScratchFolder folder("claims");
  WriteBytes(folder / "t.png", {1});
  fs::create_directories(folder / "sub");
  // A second name for the same file; nothing in the two paths tells that they meet, only the file
  // itself does.
  fs::create_hard_link(folder / "t.png", folder / "hard.png");
  std::error_code linkStatus;  // links need a privilege on Windows
  fs::create_symlink("t.png", folder / "soft.png", linkStatus);
  // Tried only after the first link succeeded, and it reports into the same code, so links is true
  // only when both were made.
  if (!linkStatus) fs::create_symlink("t.png", folder / "soft2.png", linkStatus);
  const bool links = !linkStatus;
  const struct {
    const char* first;
    const char* second;
    bool clash;
    bool needsLinks;
  } kCases[] = {
      {"x.png", "x.png", true, false},
      {"x.png", "sub/../x.png", true, false},
      {"x.png", "X.png", kCaseBlindNames, false},
      {"x.png", "y.png", false, false},
      {"t.png", "hard.png", true, false},
      {"t.png", "soft.png", true, true},
      {"soft.png", "soft2.png", true, true},
      {"unmade/x.png", "unmade/./x.png", true, false},  // a -d folder not made yet
      {"unmade/x.png", "unmade/X.png", kCaseBlindNames, false},
  };
  for (const auto& c : kCases) {
    if (c.needsLinks && !links) continue;
    OutputClaims claims;
    std::string error;
    ASSERT_TRUE(claims.Claim((folder / c.first).string(), "a.png", &error)) << error;
    // Claim returns false on a clash, hence the negation. The table is new for each row, so only
    // the row's first claim can stand in the way.
    EXPECT_EQ(claims.Claim((folder / c.second).string(), "b.png", &error), !c.clash) << c.first << " / " << c.second;
    if (c.clash) {
      EXPECT_NE(error.find("inputs 'a.png' and 'b.png' would both be written to"), std::string::npos) << error;
    }
  }
  OutputClaims standardOutput;
  std::string error;
  // Standard output is no file to be claimed: two inputs may both go to it.
  EXPECT_TRUE(standardOutput.Claim("-", "a.png", &error) && standardOutput.Claim("-", "b.png", &error));
}

}  // namespace
}  // namespace outerglow
