// The string table as the host's service receives it, and the reference the service hands
// back: the descriptor, the 13 keys with their default texts and the terminator as a table
// never opened before holds them; and a successful open that leaves a null reference, which
// is still the reference every text is asked through.
#include <array>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

// The shared layer-style table: each entry's default text after its key, by index.
const char* const kDefaultTexts[13] = {
    "unused",
    "Color",
    "Angle",
    "Distance",
    "Blur",
    "Intensity",
    "Glow Type",
    "Center|Edge",
    "Not enough memory to create blur for Lithara Layer Effect.",
    "Lithara Drop Shadow, v%ld.%ld#{cr}#{cr}Copyright 2023-2026 ORVL#{cr}#{cr}"
    "Recreates Lithara#{rsquo}s Drop Shadow layer effect.",
    "Lithara Inner Shadow, v%ld.%ld#{cr}#{cr}Copyright 2023-2026 ORVL#{cr}#{cr}"
    "Recreates Lithara#{rsquo}s Inner Shadow layer effect.",
    "Lithara Inner Glow, v%ld.%ld#{cr}#{cr}Copyright 2023-2026 ORVL#{cr}#{cr}"
    "Recreates Lithara#{rsquo}s Inner Glow layer effect.",
    "Lithara Outer Glow, v%ld.%ld#{cr}#{cr}Copyright 2023-2026 ORVL#{cr}#{cr}"
    "Recreates Lithara#{rsquo}s Outer Glow layer effect.",
};

// A copy of the module file under a name of its own: loading it gives a module whose writable
// table no service has touched yet, whatever this suite opened before.
class FreshModuleCopy {
 public:
  FreshModuleCopy() {
    const std::filesystem::path original(OG_MODULE_PATH);
    path_ = std::filesystem::temp_directory_path() /
            ("og-fresh-" + std::to_string(std::random_device{}()) + original.extension().string());
    std::filesystem::copy_file(original, path_, std::filesystem::copy_options::overwrite_existing);
  }
  ~FreshModuleCopy() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  FreshModuleCopy(const FreshModuleCopy&) = delete;
  FreshModuleCopy& operator=(const FreshModuleCopy&) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

TEST(StringTable, TheServiceIsHandedTheDescriptorTheKeysAndTheDefaultsWithItsWordsAt0) {
  const FreshModuleCopy copy;
  std::string error;
  std::unique_ptr<minihost::Module> module = minihost::Module::Load(copy.path(), &error);
  ASSERT_NE(module, nullptr) << error;
  {
    // Records made by hand: CallRecords would first learn the module's defaults through a host of
    // their own, whose open would come first.
    minihost::Host host(*module);
    velmora::InputRecord input;
    velmora::OutputRecord output;
    std::memset(&input, 0, sizeof input);
    std::memset(&output, 0, sizeof output);
    host.WireRecords(input);
    ASSERT_EQ(host.Call(kGlobalSetup, input, output, nullptr, nullptr), 0);
    const std::vector<minihost::StringTableSnapshot> opened = host.state().openedTables();
    ASSERT_EQ(opened.size(), 1u);
    const minihost::StringTableSnapshot& table = opened[0];
    EXPECT_EQ(table.nameSpace, "FX");
    EXPECT_EQ(table.count, 14u);
    EXPECT_EQ(table.reserved, 0u);
    ASSERT_EQ(table.texts.size(), 13u);
    ASSERT_EQ(table.hostWords.size(), 14u);
    for (int index = 0; index < 13; ++index) {
      SCOPED_TRACE("entry " + std::to_string(index));
      EXPECT_EQ(table.texts[static_cast<size_t>(index)], StringKey(index) + "=" + kDefaultTexts[index]);
      EXPECT_EQ(table.hostWords[static_cast<size_t>(index)], (std::array<uint64_t, 3>{0, 0, 0}));
    }
    EXPECT_TRUE(table.terminatorTextIsNull);
    EXPECT_EQ(table.hostWords[13], (std::array<uint64_t, 3>{~uint64_t{0}, ~uint64_t{0}, 0}));
    EXPECT_EQ(host.Call(kGlobalRelease, input, output, nullptr, nullptr), 0);
    EXPECT_TRUE(host.state().violations().empty());
    EXPECT_EQ(host.state().liveStringTables(), 0u);
    EXPECT_EQ(host.state().liveHandles(), 0u);
  }
}

using StringTableTest = ShellTest;

// Whatever a successful open leaves in the reference is the reference: with null there, every
// text is still asked of the service through null, and release closes it through null.
TEST_F(StringTableTest, ANullReferenceFromASuccessfulOpenIsPassedOnToTheService) {
  state().SetOpenedTableReference(minihost::OpenedTableReference::Null);
  state().SetTranslations({{StringKey(1), "Farbe"},
                           {StringKey(4), "Weichzeichnen"},
                           {StringKey(5), "Stärke"},
                           {StringKey(8), "Kein Speicher"},
                           {StringKey(12), "Schein %ld.%ld"}});
  ASSERT_EQ(host().GlobalSetup(), 0);
  ASSERT_EQ(*static_cast<void**>(*host().globalData()), nullptr);

  std::string about;
  EXPECT_EQ(host().About(&about), 0);
  EXPECT_EQ(about, "Schein 1.2");

  std::vector<velmora::ParamRecord> params;
  ASSERT_EQ(host().ParamSetup(&params), 0);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_STREQ(params[0].name, "Farbe");
  EXPECT_STREQ(params[1].name, "Weichzeichnen");
  EXPECT_STREQ(params[2].name, "Stärke");

  minihost::CallRecords call(host());
  call.SetLayer(4, 3);
  minihost::GuardedBuffer out(15, 14);
  state().FailNewHandle(1);
  EXPECT_EQ(call.Call(kRender, &out.buffer()), 4);
  EXPECT_STREQ(call.output.message, "Kein Speicher");

  EXPECT_EQ(host().GlobalRelease(), 0);
  EXPECT_EQ(state().liveStringTables(), 0u);
}

}  // namespace
}  // namespace shelltest
