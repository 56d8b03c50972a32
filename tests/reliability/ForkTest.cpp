// fork() while the shared pool and the stand-in host are idle and while another thread keeps them
// busy: the child, which has only the thread that forked, shares out work and renders the
// parent's bytes, and never hangs on a lock that the fork split. POSIX only.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "WorkerPool.h"
#include "rigs/RenderRig.h"

namespace reliability {
namespace {

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OG_FORK_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define OG_FORK_UNDER_TSAN 1
#endif

// ThreadSanitizer's runtime ends a child of a process with threads as soon as the child starts
// one, which the pool must: these tests run in the other builds.
#if defined(OG_FORK_UNDER_TSAN)
constexpr bool kChildrenMayStartThreads = false;
#else
constexpr bool kChildrenMayStartThreads = true;
#endif

// A child that has not answered by then hangs: the wait bounds a failure, it measures nothing.
constexpr int kChildDeadlineMilliseconds = 60000;
// Forks in a row while the other thread works: each finds it at another point of its work.
constexpr int kForksWhileBusy = 16;

// Forks, runs `check` in the child and waits for its answer: "right", "wrong", "hangs" or "died".
std::string ForkAndCheck(const std::function<bool()>& check) {
  int answers[2];
  if (pipe(answers) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    close(answers[0]);
    char answer = 'n';
    try {
      if (check()) answer = 'y';
    } catch (...) {
    }
    const bool written = write(answers[1], &answer, 1) == 1;
    _exit(written ? 0 : 1);
  }
  close(answers[1]);
  pollfd answer{answers[0], POLLIN, 0};
  const int ready = poll(&answer, 1, kChildDeadlineMilliseconds);
  char said = 0;
  const bool answered = ready == 1 && read(answers[0], &said, 1) == 1;
  close(answers[0]);
  if (!answered) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (!answered) return ready == 0 ? "hangs" : "died";
  return said == 'y' ? "right" : "wrong";
}

// Runs `work` over and over on another thread from construction to destruction; the constructor
// returns once the first run has begun.
class BusyThread {
 public:
  explicit BusyThread(std::function<void(const std::function<void()>& begun)> work) {
    std::promise<void> begun;
    std::future<void> hasBegun = begun.get_future();
    thread_ = std::thread([this, work = std::move(work), begun = std::move(begun)]() mutable {
      bool first = true;
      while (!stop_) {
        work([&] {
          if (first) begun.set_value();
          first = false;
        });
      }
    });
    hasBegun.wait();
  }
  ~BusyThread() {
    stop_ = true;
    thread_.join();
  }
  BusyThread(const BusyThread&) = delete;
  BusyThread& operator=(const BusyThread&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The shared pool at `threads` for one test, then as it was.
class PoolSize {
 public:
  explicit PoolSize(unsigned threads) : before_(minihost::WorkerPool::Shared().threads()) {
    minihost::WorkerPool::Shared().SetThreads(threads);
  }
  ~PoolSize() { minihost::WorkerPool::Shared().SetThreads(before_); }
  PoolSize(const PoolSize&) = delete;
  PoolSize& operator=(const PoolSize&) = delete;

 private:
  unsigned before_;
};

uint64_t Mixed(size_t item) { return (item + 1) * 0x9E3779B97F4A7C15ull; }

// Every item's value, shared out on the pool.
std::vector<uint64_t> SharedOut(size_t items) {
  std::vector<uint64_t> values(items);
  minihost::WorkerPool::Shared().ForEach(items, [&values](size_t item) { values[item] = Mixed(item); });
  return values;
}

bool SharedOutRightly() {
  const std::vector<uint64_t> values = SharedOut(4096);
  for (size_t item = 0; item < values.size(); ++item) {
    if (values[item] != Mixed(item)) return false;
  }
  return true;
}

TEST(ForkTest, AChildForkedWhileThePoolIsIdleSharesOutWork) {
  if (!kChildrenMayStartThreads) GTEST_SKIP() << "ThreadSanitizer ends a forked child that starts a thread";
  const PoolSize pool(4);
  ASSERT_TRUE(SharedOutRightly());  // the workers are running
  EXPECT_EQ(ForkAndCheck(SharedOutRightly), "right");
  EXPECT_TRUE(SharedOutRightly()) << "the parent's pool after the fork";
}

TEST(ForkTest, ChildrenForkedWhileAnotherThreadSharesOutWorkShareOutWork) {
  if (!kChildrenMayStartThreads) GTEST_SKIP() << "ThreadSanitizer ends a forked child that starts a thread";
  const PoolSize pool(4);
  const BusyThread busy([](const std::function<void()>& begun) {
    // Items that do next to nothing: the threads claim them one after another, the pool's lock
    // taken nearly all the time.
    minihost::WorkerPool::Shared().ForEach(4096, [&begun](size_t item) {
      if (item == 0) begun();
    });
  });
  for (int fork = 0; fork < kForksWhileBusy; ++fork) {
    ASSERT_EQ(ForkAndCheck(SharedOutRightly), "right") << "fork " << fork;
  }
}

using ForkRenderTest = render_test::RenderTest;

minihost::RgbaImage Layer(int32_t width, int32_t height, uint32_t seed) {
  minihost::RgbaImage layer{width, height, {}};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < 4; ++c) layer.pixels.push_back(render_test::PatternByte(seed, x, y, c));
    }
  }
  return layer;
}

render_test::FrameSettings Settings(int32_t blur) {
  render_test::FrameSettings settings{};
  settings.blur = blur * render_test::kPixel;
  settings.intensity = 150 * render_test::kPixel;
  return settings;
}

TEST_F(ForkRenderTest, ChildrenForkedIdleOrMidRenderRenderTheParentsBytes) {
  if (!kChildrenMayStartThreads) GTEST_SKIP() << "ThreadSanitizer ends a forked child that starts a thread";
  const PoolSize pool(4);
  // Rows enough for several bands: the child's render shares them out on its pool.
  const minihost::RgbaImage layer = Layer(400, 600, 7);
  const minihost::EffectSettings settings = render_test::ToEffectSettings(Settings(12));
  const minihost::RenderOutcome expected = host().Render(layer, settings);
  ASSERT_EQ(expected.code, 0);
  const auto rendersTheParentsBytes = [&] {
    const minihost::RenderOutcome got = host().Render(layer, settings);
    return got.code == 0 && got.glow.pixels == expected.glow.pixels && got.originX == expected.originX &&
           got.originY == expected.originY;
  };
  EXPECT_EQ(ForkAndCheck(rendersTheParentsBytes), "right") << "forked while idle";

  // Short renders one after another: the host's services and the pool's lock taken all the time.
  const minihost::RgbaImage busyLayer = Layer(300, 400, 8);
  const minihost::EffectSettings busySettings = render_test::ToEffectSettings(Settings(4));
  {
    const BusyThread busy([&](const std::function<void()>& begun) {
      host().Render(busyLayer, busySettings, [&begun](int32_t, int32_t) { begun(); });
    });
    for (int fork = 0; fork < kForksWhileBusy; ++fork) {
      ASSERT_EQ(ForkAndCheck(rendersTheParentsBytes), "right") << "fork " << fork << " while another thread renders";
    }
  }
  EXPECT_TRUE(rendersTheParentsBytes()) << "the parent's host after the forks";
}

}  // namespace
}  // namespace reliability
