// What the stand-in host takes the process to have: control groups read from fake hierarchies of
// v1 and v2 files (limits set and unset, an enclosing group tighter, a container's mount, hostile
// text), and the CPU count under an affinity mask narrower than the machine.
#if defined(__linux__)

#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "UsableResources.h"
#include "WorkerPool.h"

namespace {

namespace fs = std::filesystem;

// One fake machine: the files to lay out, and the two answers expected from reading them.
struct Hierarchy {
  const char* name;
  const char* membership;  // what /proc/self/cgroup would hold; nullptr for no such file
  std::vector<std::pair<const char*, const char*>> files;  // below the root, and what each holds
  // Quota over period, rounded up to whole CPUs: 150000 / 100000 is 1.5 and gives 2, 50000 /
  // 100000 gives 1. 0 means no limit, which is also expected for "max", for v1's -1 and for text
  // that does not parse.
  unsigned cpus;
  // Bytes left under the limit: 1000000 less 250000 in use is 750000. Use above the limit gives 0,
  // not a wrapped difference (8192 with 9000 in use). The tightest enclosing group decides: a/b
  // has no limit, but its parent leaves 5000 - 1000 = 4000. UINT64_MAX means no limit.
  uint64_t room;
};

// A line too long to name a group, whose tail past 4095 bytes would read as a v2 membership.
const std::string kLongLine = "1:name=" + std::string(4088, 'x') + "0::/tail\n0::/\n";

// The long-line case keeps a pointer into kLongLine, so that string must stay defined above this
// table, in the same file, to be constructed first. Its first line is 7 + 4088 = 4095 bytes before
// "0::/tail": a reader that cut the line there would take the rest for a membership and find the
// limits in tail. Read properly, the only v2 group is the root, which has no files in this case.
const Hierarchy kHierarchies[] = {
    {"v2 with no limit set",
     "0::/app\n",
     {{"app/memory.max", "max\n"}, {"app/memory.current", "4096\n"}, {"app/cpu.max", "max 100000\n"}},
     0,
     UINT64_MAX},
    {"v2 with limits",
     "0::/app\n",
     {{"app/memory.max", "1000000\n"}, {"app/memory.current", "250000\n"}, {"app/cpu.max", "150000 100000\n"}},
     2,
     750000},
    {"v2 with the enclosing group tighter",
     "0::/a/b\n",
     {{"a/memory.max", "5000\n"},
      {"a/memory.current", "1000\n"},
      {"a/cpu.max", "300000 100000\n"},
      {"a/b/memory.max", "max\n"},
      {"a/b/memory.current", "10\n"},
      {"a/b/cpu.max", "max 100000\n"}},
     3,
     4000},
    {"v2 over its limit leaves nothing",
     "0::/app\n",
     {{"app/memory.max", "8192\n"}, {"app/memory.current", "9000\n"}, {"app/cpu.max", "50000 100000\n"}},
     1,
     0},
    {"v2 beside v1, mounted at unified",
     "4:memory:/\n1:cpu:/\n0::/s\n",
     {{"unified/s/memory.max", "65536\n"},
      {"unified/s/memory.current", "1024\n"},
      {"unified/s/cpu.max", "400000 100000\n"}},
     4,
     64512},
    {"v1 with its unlimited values",
     "4:memory:/job\n2:cpu,cpuacct:/job\n",
     {{"memory/job/memory.limit_in_bytes", "9223372036854771712\n"},
      {"memory/job/memory.usage_in_bytes", "5000\n"},
      {"cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
      {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
     0,
     UINT64_MAX},
    {"v1 with limits",
     "4:memory:/job\n2:cpu,cpuacct:/job\n",
     {{"memory/job/memory.limit_in_bytes", "2097152\n"},
      {"memory/job/memory.usage_in_bytes", "1048576\n"},
      {"cpu,cpuacct/job/cpu.cfs_quota_us", "250000\n"},
      {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
     3,
     1048576},
    {"v1 in a container: the listed group is the mount's root",
     "9:name=systemd:/docker/abc\n4:memory:/docker/abc\n1:cpu:/docker/abc\n",
     {{"memory/memory.limit_in_bytes", "4096\n"},
      {"memory/memory.usage_in_bytes", "0\n"},
      {"cpu/cpu.cfs_quota_us", "50000\n"},
      {"cpu/cpu.cfs_period_us", "100000\n"}},
     1,
     4096},
    {"a path climbing out of the hierarchy reads the root only",
     "0::/../../outside\n",
     {{"memory.max", "1000\n"}, {"memory.current", "1\n"}, {"../../outside/memory.max", "1\n"}},
     0,
     999},
    {"hostile text limits nothing",
     "garbage\n0::/x\n::\n",
     {{"x/memory.max", "12abc\n"},
      {"x/memory.current", "1\n"},
      {"x/cpu.max", "100000\n"},
      {"memory.max", "-5\n"},
      {"cpu.max", "0 100000\n"}},
     0,
     UINT64_MAX},
    {"a line too long is skipped whole",
     kLongLine.c_str(),
     {{"tail/memory.max", "100\n"}, {"tail/cpu.max", "100000 100000\n"}},
     0,
     UINT64_MAX},
    {"no membership file", nullptr, {{"memory.max", "1000\n"}, {"cpu.max", "100000 100000\n"}}, 0, UINT64_MAX},
};

// A fresh folder holding `root/` (the fake mount) and `cgroup` (the fake membership), removed after.
class FakeCgroups : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "og-cgroups-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so it needs a writable buffer, and folder_
    // can take the name only after the call has succeeded.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  minihost::CgroupFiles Lay(const Hierarchy& hierarchy) {
    // Two levels below folder_, so that the climbing case's "../../outside" lands in
    // folder_/outside: still within the temporary folder, where TearDown removes it.
    const fs::path root = folder_ / "mount" / "root";
    fs::create_directories(root);
    for (const auto& [name, text] : hierarchy.files) {
      const fs::path file = root / name;
      fs::create_directories(file.parent_path());
      // The temporary stream closes at the end of the statement, so the text is on disk before
      // anything reads it.
      std::ofstream(file) << text;
    }
    // With a null membership the returned path names a file that does not exist, which is what
    // that case is about.
    if (hierarchy.membership != nullptr) std::ofstream(folder_ / "cgroup") << hierarchy.membership;
    return {root.string(), (folder_ / "cgroup").string()};
  }

  fs::path folder_;
};

TEST_F(FakeCgroups, QuotasAndLimitsAreReadFromV1AndV2Files) {
  for (const Hierarchy& hierarchy : kHierarchies) {
    SCOPED_TRACE(hierarchy.name);
    // Both removals keep cases apart. Several cases reuse the group "app", so a file left behind
    // could add a limit the next case never states, and the case without a membership file would
    // otherwise read its predecessor's.
    fs::remove_all(folder_ / "mount");
    fs::remove(folder_ / "cgroup");
    const minihost::CgroupFiles files = Lay(hierarchy);
    EXPECT_EQ(minihost::CgroupCpuLimit(files), hierarchy.cpus);
    EXPECT_EQ(minihost::CgroupMemoryRoom(files), hierarchy.room);
  }
}

// The CPUs of the calling thread's mask, in order.
std::vector<size_t> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<size_t> cpus;
  // On failure the list stays empty, which the test below treats as too few CPUs and skips. The
  // kernel refuses, for one, a set smaller than its own mask.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// Replaces the calling thread's affinity mask (pid 0 means the caller) with exactly these CPUs.
// False when the kernel refuses, as it does for a mask that leaves no CPU to run on.
bool RunOnly(const std::vector<size_t>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const size_t cpu : cpus) CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// The mask is captured first, because it is both the source of the narrowed masks and what has to
// be restored at the end.
TEST(UsableCpus, AreTheAffinityMasksWithinTheQuota) {
  const std::vector<size_t> allowed = AllowedCpus();
  if (allowed.size() < 3) GTEST_SKIP() << "fewer than 3 CPUs to choose from";
  // The real quota of the process running the test, so the expectations hold inside a limited
  // container too; 0 means none.
  const unsigned quota = minihost::CgroupCpuLimit();
  for (const size_t narrowed : {size_t{1}, size_t{3}}) {
    SCOPED_TRACE(narrowed);
    ASSERT_TRUE(RunOnly(std::vector<size_t>(allowed.begin(), allowed.begin() + static_cast<ptrdiff_t>(narrowed))));
    // The smaller of mask and quota wins. With a quota of 2, a mask of 1 CPU expects 1 and a mask
    // of 3 expects 2.
    const unsigned expected = quota == 0 ? static_cast<unsigned>(narrowed) : std::min(quota, unsigned(narrowed));
    EXPECT_EQ(minihost::UsableCpus(), expected);
  }
  // The mask outlives the test body, and threads started later inherit it, so the full one is put
  // back before the last check.
  ASSERT_TRUE(RunOnly(allowed));
  EXPECT_EQ(minihost::UsableCpus(), quota == 0 ? allowed.size() : std::min<size_t>(quota, allowed.size()));
}

}  // namespace

#endif
