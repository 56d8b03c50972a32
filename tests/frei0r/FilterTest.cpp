// The frei0r filter through its exports, loaded as a host loads it: what it declares, its values
// read back, and every frame against the library's render of the same layer (the layer over its
// glow on the layer's canvas), over sizes, settings and threads; a copy of it without the effect
// module beside it refuses as ffmpeg and GStreamer expect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FilterRig.h"

namespace ogfrei0r::testing {
namespace {

namespace fs = std::filesystem;

// The effect and the loaded filter are static, opened once and shared by the tests of this suite.
// Each test constructs and destructs its own instances, so no parameter values pass from one test
// to another.
class Filter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // `release()` gives up the owner: the effect stays open until the process ends, for every test
    // that renders with it.
    effect_ = minihost::OpenEffect(OG_MODULE_FILE, &error).release();
    ASSERT_NE(effect_, nullptr) << error;
    ASSERT_TRUE(LoadFilter(OG_FREI0R_FILTER, &filter_, &error)) << error;
    // init comes before any construct, as in a host, and 1 is its answer for success.
    ASSERT_EQ(filter_.init(), 1);
  }

  // The filter's frame for `layer` at `setting`, through f0r_update (or f0r_update2, or in place).
  enum class Call { Update, Update2, InPlace };
  // Runs one whole life of an instance: construct, set parameters, render one frame, destruct. It
  // touches no fixture state beyond the loaded entry points, which lets several threads call it at
  // once.
  std::vector<uint8_t> FilterFrame(const minihost::RgbaImage& layer, const FilterSetting& setting,
                                   Call call = Call::Update) {
    frei0r::Instance instance =
        filter_.construct(static_cast<unsigned>(layer.width), static_cast<unsigned>(layer.height));
    // ASSERT_NE cannot be used in a function that returns a value. The empty vector returned next
    // differs from any real frame, so the caller's comparison fails as well.
    EXPECT_NE(instance, nullptr);
    if (instance == nullptr) return {};
    ApplySetting(filter_, instance, setting);
    // The entry points take 32-bit pixels, so the bytes are copied into a vector of that type;
    // their order in memory stays the same.
    std::vector<uint32_t> in(layer.pixels.size() / 4);
    std::memcpy(in.data(), layer.pixels.data(), layer.pixels.size());
    // The fill makes a pixel the filter leaves unwritten show up as a difference, where zeros
    // could pass for transparent black.
    std::vector<uint32_t> out(in.size(), 0xdeadbeef);
    if (call == Call::Update) filter_.update(instance, 0.0, in.data(), out.data());
    if (call == Call::Update2) filter_.update2(instance, 0.0, in.data(), nullptr, nullptr, out.data());
    // Input and output are the same buffer here, so a filter that reads a source pixel after
    // overwriting it gives a wrong frame.
    if (call == Call::InPlace) {
      filter_.update(instance, 0.0, in.data(), in.data());
      out = in;
    }
    filter_.destruct(instance);
    std::vector<uint8_t> bytes(layer.pixels.size());
    std::memcpy(bytes.data(), out.data(), bytes.size());
    return bytes;
  }

  static minihost::OpenedEffect* effect_;
  static LoadedFilter filter_;
};
minihost::OpenedEffect* Filter::effect_ = nullptr;
LoadedFilter Filter::filter_;

TEST_F(Filter, DeclaresAFilterOfTheTablesParametersThenComposite) {
  frei0r::PluginInfo info{};
  filter_.getPluginInfo(&info);
  EXPECT_STREQ(info.name, "Lithara Outer Glow");
  EXPECT_EQ(info.pluginType, frei0r::kPluginTypeFilter);
  EXPECT_EQ(info.colorModel, frei0r::kColorModelRgba8888);
  EXPECT_EQ(info.frei0rVersion, 1);
  ASSERT_EQ(info.numParams, 4);
  // The order of the rows is the parameter index that ApplySetting writes by, so a reordered table
  // fails here first. The explanations are matched by a fragment, which pins the ranges 50 and 600
  // but not the full wording.
  const struct {
    const char* name;
    int type;
    const char* inExplanation;
  } kParams[] = {{"blur", frei0r::kParamDouble, "the value x 50.0"},
                 {"intensity", frei0r::kParamDouble, "the value x 600.0"},
                 {"color", frei0r::kParamColor, "x 255"},
                 {"composite", frei0r::kParamBool, "glow alone"}};
  for (int i = 0; i < info.numParams; ++i) {
    frei0r::ParamInfo param{};
    filter_.getParamInfo(&param, i);
    EXPECT_STREQ(param.name, kParams[i].name);
    EXPECT_EQ(param.type, kParams[i].type) << param.name;
    EXPECT_NE(std::string(param.explanation).find(kParams[i].inExplanation), std::string::npos) << param.explanation;
  }
}

TEST_F(Filter, StartsFromTheDeclaredDefaultsAndReadsClampedValuesBack) {
  frei0r::Instance instance = filter_.construct(8, 8);
  ASSERT_NE(instance, nullptr);
  const auto read = [&](int index) {
    frei0r::ParamDouble value = -1.0;
    filter_.getParamValue(instance, &value, index);
    return value;
  };
  const auto write = [&](int index, frei0r::ParamDouble value) { filter_.setParamValue(instance, &value, index); };
  // DeclaredIndex counts from one, while `params` is indexed from zero.
  const velmora::Pixel declared = effect_->params[static_cast<size_t>(
      minihost::DeclaredIndex(effect_->params, "Color") - 1)].u.colour.defaultColour;
  // Exact equality is meant: 5.0 / 50.0 rounds to the same double as the literal 0.1.
  EXPECT_EQ(read(0), 0.1);  // Blur 5 of 50
  EXPECT_EQ(read(1), 0.0);
  EXPECT_EQ(read(3), 1.0);
  frei0r::Color colour{};
  filter_.getParamValue(instance, &colour, 2);
  // The division is done in double and narrowed once; dividing in float could differ in the last
  // bit.
  EXPECT_EQ(colour.r, static_cast<float>(declared.red / 255.0));
  EXPECT_EQ(colour.b, static_cast<float>(declared.blue / 255.0));
  write(0, 0.24);
  write(1, 7.0);
  write(3, 0.0);
  // 0.24 of 50 is 12, a whole number, so it reads back exactly. The 7.0 written to intensity comes
  // back as 1.0, the top of the unit range.
  EXPECT_EQ(read(0), 0.24);
  EXPECT_EQ(read(1), 1.0);
  EXPECT_EQ(read(3), 0.0);
  write(0, -3.0);
  EXPECT_EQ(read(0), 0.0);
  // Indices outside the table are ignored, the values kept.
  write(4, 0.5);
  // With four parameters, 4 is the first index past the end and -1 the last before the start.
  write(-1, 0.5);
  EXPECT_EQ(read(1), 1.0);
  filter_.destruct(instance);
}

TEST_F(Filter, EveryFrameEqualsTheLibrarysOverSizesAndSettings) {
  // Single pixels, single rows and columns, and odd widths, where mistakes in row length or edge
  // handling show most readily.
  const struct {
    int32_t width, height;
  } kSizes[] = {{1, 1}, {2, 3}, {3, 2}, {1, 40}, {40, 1}, {17, 5}, {97, 55}, {130, 7}};
  uint32_t seed = 1;
  for (const auto& size : kSizes) {
    for (const FilterSetting& setting : ReferenceFilterSettings()) {
      // The seed grows with each pair, so the 8 sizes and 4 settings use 32 different layers,
      // seeds 1 to 32.
      const minihost::RgbaImage layer = RandomLayer(size.width, size.height, seed++);
      const std::vector<uint8_t> expected = LibraryFrame(*effect_, layer, setting);
      // ASSERT stops at the first mismatch, and the message names its size and setting.
      ASSERT_EQ(FilterFrame(layer, setting), expected) << size.width << " x " << size.height << ", " << setting.name;
    }
  }
  const minihost::RgbaImage layer = RandomLayer(33, 21, 99);
  // f0r_update2 and rendering in place are checked at one size only, since the loop above covers
  // sizes.
  for (const FilterSetting& setting : ReferenceFilterSettings()) {
    const std::vector<uint8_t> expected = LibraryFrame(*effect_, layer, setting);
    EXPECT_EQ(FilterFrame(layer, setting, Call::Update2), expected) << "f0r_update2, " << setting.name;
    EXPECT_EQ(FilterFrame(layer, setting, Call::InPlace), expected) << "in place, " << setting.name;
  }
}

// Expected frames are rendered one after another before any thread starts, so only the filter runs
// concurrently. Each thread has its own size and layer, from 150 x 90 up to 305 x 125, so a buffer
// shared between instances would show.
TEST_F(Filter, InstancesOnSeveralThreadsAtOnceRenderTheirOwnFrames) {
  constexpr int kThreads = 6;
  constexpr int kFrames = 4;
  const std::vector<FilterSetting>& settings = ReferenceFilterSettings();
  std::vector<minihost::RgbaImage> layers;
  std::vector<std::vector<uint8_t>> expected;
  for (int t = 0; t < kThreads; ++t) {
    layers.push_back(RandomLayer(150 + 31 * t, 90 + 7 * t, 500u + static_cast<uint32_t>(t)));
    expected.push_back(LibraryFrame(*effect_, layers.back(), settings[static_cast<size_t>(t) % settings.size()]));
  }
  // Each thread writes only its own element, so no lock is needed. A vector of bool would not do,
  // as its elements can share a byte.
  std::vector<int> equalFrames(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      const auto index = static_cast<size_t>(t);
      for (int frame = 0; frame < kFrames; ++frame) {
        // Every frame uses a new instance, so construct and destruct also overlap between threads.
        // Threads 4 and 5 take settings 0 and 1 again.
        if (FilterFrame(layers[index], settings[index % settings.size()]) == expected[index]) ++equalFrames[index];
      }
    });
  }
  // Joining comes first: the counts may be read only once their writers have ended.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(equalFrames[static_cast<size_t>(t)], kFrames) << "thread " << t;
}

// A plain TEST, as the fixture would demand a filter whose init succeeds. The copy is a separate
// file, so dlopen loads it apart from the fixture's filter.
TEST(FilterWithoutModule, InitReturnsZeroAndConstructMakesNoInstance) {
  // A copy of the filter where neither the installed nor the built module lies beside it.
  const fs::path folder = fs::path(OG_SCRATCH_DIR) / "frei0r-without-module" / "a" / "b";
  // Clears the whole frei0r-without-module tree of an earlier run; copy_file throws if its target
  // already exists.
  fs::remove_all(folder.parent_path().parent_path());
  fs::create_directories(folder);
  fs::copy_file(OG_FREI0R_FILTER, folder / "lithara_outer_glow.so");
  LoadedFilter filter;
  std::string error;
  ASSERT_TRUE(LoadFilter(folder / "lithara_outer_glow.so", &filter, &error)) << error;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(filter.init(), 0);
  // Called although init refused, since a host may ignore that answer. Both calls lie inside the
  // capture, so the message is counted over the two.
  EXPECT_EQ(filter.construct(64, 48), nullptr);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("lithara_outer_glow: no effect module found beside the frei0r filter"), std::string::npos)
      << said;
  // Searching from position 1 skips only a match at the very start, so the message must open the
  // output and its prefix must not occur again.
  EXPECT_EQ(said.find("lithara_outer_glow", 1), std::string::npos) << "said more than once: " << said;
  // What a host reads before it constructs still answers.
  frei0r::PluginInfo info{};
  filter.getPluginInfo(&info);
  EXPECT_EQ(info.numParams, 4);
  frei0r::ParamInfo param{};
  filter.getParamInfo(&param, 0);
  EXPECT_STREQ(param.name, "blur");
}

}  // namespace
}  // namespace ogfrei0r::testing
