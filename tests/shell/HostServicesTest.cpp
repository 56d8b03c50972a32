// The stand-in host's own strictness, which every other test relies on to catch a
// misbehaving module: refused rectangles, padding kept, iterate's contract, handle
// accounting, 32-bit "%ld" and texts that would run past the message.
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WorkerPool.h"
#include "rigs/ShellFixture.h"

namespace shelltest {
namespace {

// The tests call the host's utility functions directly, from a body that runs inside a host call
// as module code would, and then look at the returned code, the bytes of guarded buffers and what
// the host recorded. SetUp builds the call records, whose input supplies the utility table and
// effect reference and whose output is the one the call runs on. Violations gather in the host's
// state across calls, so a test that provokes one takes it out before the next check counts them.
class HostServicesTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    records_ = std::make_unique<minihost::CallRecords>(host());
  }

  // Runs `body` as the module would, inside a call on `call.output`.
  template <typename Body>
  void AsModule(Body body) {
    host().RunInCall(&call().output, body);
  }
  // The violations so far, cleared so that TearDown sees only unexpected ones.
  std::vector<std::string> TakeViolations() {
    // Copied before the clear, so the returned lines do not depend on the host's list.
    std::vector<std::string> lines = state().violations();
    state().ClearViolations();
    return lines;
  }
  velmora::UtilityTable& utilities() { return *call().input.utilities; }
  velmora::EffectRef effect() { return call().input.effectRef; }

  // Null until SetUp has run; call(), utilities() and effect() all go through it, so none of them
  // may be used earlier.
  std::unique_ptr<minihost::CallRecords> records_;
  minihost::CallRecords& call() { return *records_; }
};

TEST_F(HostServicesTest, CopyRefusesRectanglesOutsideItsBuffersAndSkipsEmptyOnes) {
  minihost::GuardedBuffer source(4, 3, 0, 0x11);
  minihost::GuardedBuffer target(5, 5, 0, 0x22);
  const auto before = target.Snapshot();
  struct Case {
    velmora::HostRect from;
    velmora::HostRect to;
    int32_t code;
    bool violation;
  };
  // The source is 4 x 3 and the target 5 x 5. The empty rectangle lies wholly outside the target,
  // at 9 to 12, and still gives 0: emptiness counts before the bounds do.
  const Case cases[] = {
      {{0, 0, 4, 3}, {2, 0, 6, 3}, minihost::kRefusedCode, true},   // past the right edge
      {{0, 0, 4, 3}, {0, -1, 4, 2}, minihost::kRefusedCode, true},  // above the top
      {{1, 0, 5, 3}, {0, 0, 4, 3}, minihost::kRefusedCode, true},   // outside the source
      {{0, 0, 4, 3}, {0, 0, 3, 3}, minihost::kRefusedCode, true},   // sizes differ
      {{0, 0, 0, 3}, {9, 9, 9, 12}, 0, false},                      // empty
      {{3, 0, 1, 3}, {3, 0, 1, 3}, 0, false},                       // inverted
  };
  for (const Case& c : cases) {
    int32_t code = 0;
    AsModule([&] { code = utilities().copy(effect(), &source.buffer(), &target.buffer(), &c.from, &c.to); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(TakeViolations().size(), c.violation ? 1u : 0u);
    // A refused copy must not have written a part first, so the whole target is compared.
    EXPECT_EQ(target.Snapshot(), before);
  }
  // A 2 x 2 block moves by (+2, +1) and ends exactly on the target's right edge, which is allowed
  // because right and bottom are exclusive. Pixels (3, 2) and (4, 3) are its corners; (2, 2), just
  // left of it, keeps 0x22.
  const velmora::HostRect from{1, 1, 3, 3};
  const velmora::HostRect to{3, 2, 5, 4};
  // Starts as a value other than 0, so that success can only come from the call.
  int32_t code = -5;
  AsModule([&] { code = utilities().copy(effect(), &source.buffer(), &target.buffer(), &from, &to); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(target.pixel(3, 2)[0], 0x11);
  EXPECT_EQ(target.pixel(4, 3)[3], 0x11);
  EXPECT_EQ(target.pixel(2, 2)[0], 0x22);
  EXPECT_TRUE(target.GuardsIntact());
}

TEST_F(HostServicesTest, FillClearsEveryPixelAndKeepsRowPadding) {
  // Rows are 17 bytes apart: 12 of pixels and 5 of padding.
  minihost::GuardedBuffer buffer(3, 4, 3 * 4 + 5, 0x77);
  int32_t code = -5;
  // A null colour clears to zero bytes and a null rectangle means the whole buffer.
  AsModule([&] { code = utilities().fill(effect(), nullptr, nullptr, &buffer.buffer()); });
  EXPECT_EQ(code, 0);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(buffer.row(y)[x], 0) << x << ", " << y;
    // Padding is checked between rows only, so the last of the four rows is left out.
    for (int32_t x = 12; x < 17 && y < 3; ++x) EXPECT_EQ(buffer.row(y)[x], minihost::GuardedBuffer::kPaddingByte);
  }
  // One column too wide for a buffer of width 3.
  const velmora::HostRect outside{0, 0, 4, 1};
  AsModule([&] { code = utilities().fill(effect(), nullptr, &outside, &buffer.buffer()); });
  EXPECT_EQ(code, minihost::kRefusedCode);
  EXPECT_EQ(TakeViolations().size(), 1u);
  EXPECT_TRUE(buffer.GuardsIntact());
}

// Null and the whole buffer fill and visit the same pixels; the host's record tells them apart.
TEST_F(HostServicesTest, FillAndIterateRecordANullArgumentApartFromAWholeBufferOne) {
  minihost::GuardedBuffer buffer(3, 2, 0, 0x77);
  minihost::GuardedBuffer source(3, 2, 0, 0x11);
  const velmora::Pixel black{0, 0, 0, 0};
  const velmora::HostRect whole{0, 0, 3, 2};
  // Leaves the pixels alone and returns 0, so iterate runs to its end and only the recorded
  // arguments matter.
  const velmora::PixelFn keep = [](void*, int32_t, int32_t, velmora::Pixel*, velmora::Pixel*) { return 0; };
  AsModule([&] {
    EXPECT_EQ(utilities().fill(effect(), nullptr, nullptr, &buffer.buffer()), 0);
    EXPECT_EQ(utilities().fill(effect(), &black, &whole, &buffer.buffer()), 0);
    EXPECT_EQ(utilities().iterate(&call().input, 0, 1, nullptr, nullptr, nullptr, keep, &buffer.buffer()), 0);
    EXPECT_EQ(utilities().iterate(&call().input, 0, 1, &source.buffer(), &whole, nullptr, keep, &buffer.buffer()), 0);
  });
  const std::vector<minihost::PixelCallArguments> arguments = state().pixelCallArguments();
  ASSERT_EQ(arguments.size(), 4u);
  // Gives the function's name followed by a word for each argument that was null, so one string
  // comparison covers all three flags: the third call, without rectangle or source, becomes
  // "iterate rect source".
  const auto nulls = [](const minihost::PixelCallArguments& a) {
    return a.function + (a.nullColour ? " colour" : "") + (a.nullRect ? " rect" : "") + (a.nullSource ? " source" : "");
  };
  EXPECT_EQ(nulls(arguments[0]), "fill colour rect");
  EXPECT_EQ(nulls(arguments[1]), "fill");
  EXPECT_EQ(nulls(arguments[2]), "iterate rect source");
  EXPECT_EQ(nulls(arguments[3]), "iterate");
}

// Reads out->red before writing out->blue, so a visit shows the bytes as they were on entry. The
// vector grows without a lock, which suits only an area small enough to be visited by one thread.
int32_t RecordVisit(void* context, int32_t x, int32_t y, velmora::Pixel* in, velmora::Pixel* out) {
  auto* visits = static_cast<std::vector<std::array<int32_t, 4>>*>(context);
  visits->push_back({x, y, in->alpha, out->red});
  out->blue = static_cast<uint8_t>(10 * y + x);
  return 0;
}

// Both ways iterate can hand over the output pixel; the tools use the first.
constexpr minihost::IterateForm kIterateForms[] = {minihost::IterateForm::InPlace, minihost::IterateForm::Copying};

const char* FormName(minihost::IterateForm form) {
  return form == minihost::IterateForm::InPlace ? "in place" : "copying";
}

TEST_F(HostServicesTest, IterateVisitsEveryPixelOnceWithItsBytesAndReportsProgress) {
  for (const minihost::IterateForm form : kIterateForms) {
    SCOPED_TRACE(FormName(form));
    state().SetIterateForm(form);
    state().ClearCalls();
    minihost::GuardedBuffer buffer(3, 2, 0, 0);
    for (int32_t y = 0; y < 2; ++y) {
      for (int32_t x = 0; x < 3; ++x) {
        buffer.pixel(x, y)[0] = static_cast<uint8_t>(100 + 10 * y + x);
        buffer.pixel(x, y)[1] = static_cast<uint8_t>(200 + 10 * y + x);
      }
    }
    std::vector<std::array<int32_t, 4>> visits;
    std::vector<std::pair<int32_t, int32_t>> reports;
    int32_t code = -5;
    host().RunInCall(
        &call().output,
        [&] {
          code = utilities().iterate(&call().input, 10, 30, nullptr, nullptr, &visits, RecordVisit, &buffer.buffer());
        },
        [&](int32_t done, int32_t total) { reports.emplace_back(done, total); });
    EXPECT_EQ(code, 0);
    const std::vector<std::array<int32_t, 4>> expected = {
        {0, 0, 100, 200}, {1, 0, 101, 201}, {2, 0, 102, 202}, {0, 1, 110, 210}, {1, 1, 111, 211}, {2, 1, 112, 212}};
    EXPECT_EQ(visits, expected);
    EXPECT_EQ(buffer.pixel(2, 1)[3], 12) << "what the function leaves is kept";
    EXPECT_EQ(buffer.pixel(2, 1)[0], 112);
    EXPECT_EQ(reports, (std::vector<std::pair<int32_t, int32_t>>{{20, 30}, {30, 30}}));
    ASSERT_EQ(state().iterateProgress().size(), 1u);
    EXPECT_EQ(state().iterateProgress()[0].base, 10);
    EXPECT_EQ(state().iterateProgress()[0].end, 30);
  }
}

// Large areas go to the process's WorkerPool in bands: on any layout every pixel is filled or
// copied exactly, and no byte of padding or guard is touched.
TEST_F(HostServicesTest, LargeFillsAndCopiesReachEveryPixelOfEveryLayoutAndNothingElse) {
  constexpr int32_t kWidth = 700, kHeight = 600;  // 1.6 MiB: more than one band
  const struct {
    const char* name;
    int32_t rowBytes;
  } kLayouts[] = {{"packed", 0}, {"padded", kWidth * 4 + 12}, {"bottom-up", -kWidth * 4}, {"bottom-up padded", -(kWidth * 4 + 8)}};
  // The inner area leaves out 3 columns on the left, 1 on the right, 5 rows above and 2 below, so
  // a write past any edge shows.
  const velmora::HostRect kAreas[] = {{0, 0, kWidth, kHeight}, {3, 5, kWidth - 1, kHeight - 2}};
  const velmora::Pixel colour{1, 2, 3, 4};
  for (const auto& layout : kLayouts) {
    for (const velmora::HostRect& area : kAreas) {
      const std::string what = std::string(layout.name) + (area.left == 0 ? ", whole" : ", inner");
      minihost::GuardedBuffer filled(kWidth, kHeight, layout.rowBytes, 0x77);
      minihost::GuardedBuffer source(kWidth, kHeight, layout.rowBytes, 0);
      for (int32_t y = 0; y < kHeight; ++y) {
        // Neighbouring pixels differ by 28 and neighbouring rows by 13, modulo 256, so a copy
        // displaced by one of either is caught.
        for (int32_t x = 0; x < kWidth * 4; ++x) source.row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
      }
      minihost::GuardedBuffer copied(kWidth, kHeight, layout.rowBytes, 0x66);
      int32_t fillCode = -5, copyCode = -5;
      AsModule([&] {
        fillCode = utilities().fill(effect(), &colour, &area, &filled.buffer());
        copyCode = utilities().copy(effect(), &source.buffer(), &copied.buffer(), &area, &area);
      });
      ASSERT_EQ(fillCode, 0) << what;
      ASSERT_EQ(copyCode, 0) << what;
      // Mismatches are counted and checked once per layout and area; an expectation per byte could
      // print over a million messages.
      size_t wrong = 0;
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
          const uint8_t* f = filled.pixel(x, y);
          const uint8_t* c = copied.pixel(x, y);
          for (int32_t b = 0; b < 4; ++b) {
            const uint8_t expectedFill = inside ? reinterpret_cast<const uint8_t*>(&colour)[b] : 0x77;
            // x * 4 + b is the byte's place in its row, the same x that filled the source above.
            const uint8_t expectedCopy = inside ? static_cast<uint8_t>((x * 4 + b) * 7 + y * 13) : 0x66;
            if (f[b] != expectedFill || c[b] != expectedCopy) ++wrong;
          }
        }
        // Bottom-up strides are negative, hence the absolute value: 2808 - 2800 = 8 bytes of
        // padding.
        const int32_t padding = std::abs(layout.rowBytes) - kWidth * 4;
        for (int32_t x = 0; x < padding && y + 1 < kHeight; ++x) {
          if (filled.row(y)[kWidth * 4 + x] != minihost::GuardedBuffer::kPaddingByte ||
              copied.row(y)[kWidth * 4 + x] != minihost::GuardedBuffer::kPaddingByte) {
            ++wrong;
          }
        }
      }
      EXPECT_EQ(wrong, 0u) << what;
      EXPECT_TRUE(filled.GuardsIntact() && copied.GuardsIntact()) << what;
    }
  }
}

// Runs on several threads at once, so the counters are atomic; relaxed order is enough because
// they are read only after iterate has returned. kWidth here must equal the width in the test
// below, or the index points at another pixel's counter.
int32_t MarkVisit(void* context, int32_t x, int32_t y, velmora::Pixel* /*in*/, velmora::Pixel* out) {
  auto* visits = static_cast<std::vector<std::atomic<uint8_t>>*>(context);
  constexpr int32_t kWidth = 800;
  (*visits)[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)].fetch_add(1, std::memory_order_relaxed);
  out->blue = static_cast<uint8_t>(x + y);
  return x == 10 && y == 250 && out->red == 1 ? 7 : 0;  // red 1 arms the failure
}

// A large area runs in bands on several threads at once: each pixel once, what the function
// leaves kept, progress once per row in row order from the calling thread; a failing pixel's
// code comes back and no row from it on is reported.
TEST_F(HostServicesTest, IterateSharesLargeAreasOutWithProgressInRowOrder) {
  constexpr int32_t kWidth = 800, kHeight = 400;
  for (const bool failing : {false, true}) {
    minihost::GuardedBuffer buffer(kWidth, kHeight, 0, 0);
    if (failing) buffer.pixel(10, 250)[1] = 1;
    std::vector<std::atomic<uint8_t>> visits(static_cast<size_t>(kWidth) * kHeight);
    std::vector<int32_t> reports;
    bool otherThread = false;
    const std::thread::id caller = std::this_thread::get_id();
    int32_t code = -5;
    host().RunInCall(
        &call().output,
        [&] { code = utilities().iterate(&call().input, 0, 4000, nullptr, nullptr, &visits, MarkVisit, &buffer.buffer()); },
        [&](int32_t done, int32_t total) {
          // No lock is needed as long as reports come from the calling thread. otherThread also
          // turns true on a wrong total, and stays true.
          reports.push_back(done);
          otherThread = otherThread || std::this_thread::get_id() != caller || total != 4000;
        });
    EXPECT_FALSE(otherThread) << "progress comes from the calling thread, with the end it was given";
    if (!failing) {
      EXPECT_EQ(code, 0);
      ASSERT_EQ(reports.size(), static_cast<size_t>(kHeight));
      // 4000 over 400 rows is 10 a row, so row 0 reports 10 and row 399 reports 4000.
      for (size_t row = 0; row < reports.size(); ++row) EXPECT_EQ(reports[row], static_cast<int32_t>(10 * (row + 1)));
      size_t wrong = 0;
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          if (visits[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)].load() != 1 ||
              buffer.pixel(x, y)[3] != static_cast<uint8_t>(x + y)) {
            ++wrong;
          }
        }
      }
      EXPECT_EQ(wrong, 0u);
    } else {
      EXPECT_EQ(code, 7);
      EXPECT_EQ(reports.size(), 250u) << "the rows above the failing pixel, and no more";
      // The last column of each row above the failure must have been visited too: a reported row
      // is a finished one.
      for (int32_t y = 0; y < 250; ++y) EXPECT_EQ(buffer.pixel(kWidth - 1, y)[3], static_cast<uint8_t>(kWidth - 1 + y));
    }
  }
}

// Writes part of its pixel before it looks at it: green, and alpha where red marks the pixel
// to fail at (red 1 fails with 9, red 2 with 5); the others also get blue. Counts the calls
// whose input pixel did not hold the pixel's bytes from before the call.
int32_t WritePartThenFail(void* context, int32_t /*x*/, int32_t /*y*/, velmora::Pixel* in, velmora::Pixel* out) {
  const velmora::Pixel before = *out;
  out->green = 200;
  if (std::memcmp(in, &before, sizeof before) != 0) static_cast<std::atomic<int>*>(context)->fetch_add(1);
  if (out->red == 1 || out->red == 2) {
    out->alpha = 0x11;
    return out->red == 1 ? 9 : 5;
  }
  out->blue = 0x33;
  return 0;
}

// A pixel function that fails keeps what it wrote to its pixel; its band stops there, no later
// band starts, and the first failing band's code comes back even where a later band failed
// first. The input pixel is a copy from before the call, whatever the function writes.
TEST_F(HostServicesTest, AFailingPixelKeepsWhatItWroteAndEndsItsBandAndTheLaterOnes) {
  constexpr int32_t kWidth = 800, kHeight = 400;  // bands of 82 rows: 0, 82, 164, 246, 328
  constexpr int32_t kFailRow = 100, kLaterFailRow = 300, kLaterBandRow = 164;
  const unsigned threadsBefore = minihost::WorkerPool::Shared().threads();
  for (const minihost::IterateForm form : kIterateForms) {
    for (const unsigned threads : {1u, threadsBefore}) {
      SCOPED_TRACE(std::string(FormName(form)) + ", " + std::to_string(threads) + " threads");
      state().SetIterateForm(form);
      minihost::WorkerPool::Shared().SetThreads(threads);
      minihost::GuardedBuffer buffer(kWidth, kHeight, 0, 0);
      buffer.pixel(10, kFailRow)[1] = 1;
      buffer.pixel(10, kLaterFailRow)[1] = 2;
      std::atomic<int> inputChanged{0};
      int32_t code = -5;
      AsModule([&] {
        code = utilities().iterate(&call().input, 0, 1, nullptr, nullptr, &inputChanged, WritePartThenFail,
                                   &buffer.buffer());
      });
      EXPECT_EQ(code, 9);
      EXPECT_EQ(inputChanged.load(), 0);
      const uint8_t* failed = buffer.pixel(10, kFailRow);
      EXPECT_EQ((std::array<int, 4>{failed[0], failed[1], failed[2], failed[3]}), (std::array<int, 4>{0x11, 1, 200, 0}))
          << "the failing function's writes to its pixel are kept";
      EXPECT_EQ(buffer.pixel(9, kFailRow)[3], 0x33);
      EXPECT_EQ(buffer.pixel(11, kFailRow)[2], 0) << "the band stops at the failing pixel";
      EXPECT_EQ(buffer.pixel(kWidth - 1, kFailRow - 1)[3], 0x33);
      if (threads == 1) {
        size_t written = 0;
        for (int32_t y = kLaterBandRow; y < kHeight; ++y) {
          for (int32_t x = 0; x < kWidth; ++x) written += buffer.pixel(x, y)[2] != 0 ? 1u : 0u;
        }
        EXPECT_EQ(written, 0u) << "no band after the failing one starts";
      }
      EXPECT_TRUE(buffer.GuardsIntact());
    }
  }
  minihost::WorkerPool::Shared().SetThreads(threadsBefore);
}

// Writes 8 bytes where its output pixel has 4, at (1, 0).
int32_t WritePastThePixel(void*, int32_t x, int32_t y, velmora::Pixel*, velmora::Pixel* out) {
  if (x != 1 || y != 0) return 0;
  auto* bytes = reinterpret_cast<uint8_t*>(out);
  for (int i = 0; i < 8; ++i) bytes[i] = 0x44;
  return 0;
}

// The copying form, the strict tests' own, catches a function that writes past its output
// pixel: refused and named, its pixel's 4 bytes written back and its neighbour untouched.
TEST_F(HostServicesTest, TheCopyingIterateCatchesAFunctionWritingPastItsPixel) {
  state().SetIterateForm(minihost::IterateForm::Copying);
  minihost::GuardedBuffer buffer(3, 2, 0, 0x10);
  int32_t code = 0;
  AsModule([&] {
    code = utilities().iterate(&call().input, 0, 1, nullptr, nullptr, nullptr, WritePastThePixel, &buffer.buffer());
  });
  EXPECT_EQ(code, minihost::kRefusedCode);
  EXPECT_EQ(TakeViolations(), (std::vector<std::string>{"iterate: the pixel function wrote past its output pixel "
                                                        "at (1, 0)"}));
  EXPECT_EQ(buffer.pixel(1, 0)[3], 0x44);
  EXPECT_EQ(buffer.pixel(2, 0)[0], 0x10);
  EXPECT_TRUE(buffer.GuardsIntact());
}

TEST_F(HostServicesTest, HandlesAreCountedAndMisuseIsNamed) {
  velmora::Handle first = nullptr;
  velmora::Handle second = nullptr;
  AsModule([&] {
    // Counted from here: the first newHandle succeeds and the second returns null.
    state().FailNewHandle(2);
    first = utilities().newHandle(16);
    second = utilities().newHandle(16);
  });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr) << "the second newHandle was armed to fail";
  EXPECT_EQ(state().liveHandles(), 1u);
  AsModule([&] {
    EXPECT_EQ(utilities().lockHandle(first), *first);
    static_cast<uint8_t*>(*first)[16] = 0;  // one byte past the block
    // The write past the block is noticed when the handle is disposed, not when it happens, and
    // the handle still stops being counted as live.
    utilities().disposeHandle(first);
    utilities().disposeHandle(first);
    EXPECT_EQ(utilities().lockHandle(first), nullptr);
  });
  EXPECT_EQ(state().liveHandles(), 0u);
  // The lines come in the order of the calls; the first lockHandle, on a live handle, adds none.
  EXPECT_EQ(TakeViolations(), (std::vector<std::string>{
                                  "disposeHandle: a handle block of 16 bytes was written outside its bounds",
                                  "disposeHandle: the handle was disposed twice",
                                  "lockHandle: the handle was already disposed"}));
}

TEST_F(HostServicesTest, FormatTextReadsLdAsThirtyTwoBitsAndStopsAtTheMessagesEnd) {
  AsModule([&] {
    // The arguments are 32 bits wide. Reading them as a 64-bit long, where long has that size,
    // would garble the negative values.
    utilities().formatText(call().output.message, "%ld|%ld|%ld%%", INT32_MIN, int32_t{-1}, INT32_MAX);
  });
  EXPECT_STREQ(call().output.message, "-2147483648|-1|2147483647%");
  EXPECT_TRUE(TakeViolations().empty());

  // A known pattern, compared after both overlong writes.
  call().output.flags2 = 0x12345678;
  const std::string overlong = Repeat("y", 300);
  AsModule([&] { utilities().copyText(call().output.message, overlong.c_str()); });
  EXPECT_EQ(std::string(call().output.message), Repeat("y", 299));
  // The message holds 300 bytes, so from 290 there is room for 9 characters and the terminator:
  // "1234567890" loses its last digit. The limit is the message's end, not a length counted from
  // the pointer given.
  AsModule([&] { utilities().formatText(call().output.message + 290, "%ld%ld", 12345, 67890); });
  EXPECT_EQ(std::string(call().output.message + 290), "123456789");
  EXPECT_EQ(call().output.flags2, 0x12345678u) << "nothing is written past the message";
  // One for the copied text and one for the formatted text, each cut short.
  EXPECT_EQ(TakeViolations().size(), 2u);

  AsModule([&] { utilities().formatText(call().output.message, "%s", "text"); });
  EXPECT_EQ(TakeViolations().size(), 1u) << "a conversion other than %ld and %% is named";
}

}  // namespace
}  // namespace shelltest
