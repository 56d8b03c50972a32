// The affinity mask from the system, the control groups from their files: every file is read as
// hostile text (a missing file, a word where a number belongs, a path that climbs out of the
// hierarchy), and what cannot be read limits nothing.
#include "UsableResources.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace minihost {
namespace {

// v1 writes "no limit" as the largest page count in bytes (2^63 less a page); no machine holds
// 2^62 bytes, so any limit from there on is none.
constexpr uint64_t kNoMemoryLimitFrom = uint64_t{1} << 62;

// The first line of the file at `path` (at most 4 KiB, its newline dropped); false if unreadable.
bool ReadFirstLine(const std::string& path, std::string* line) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  char text[4096];
  const bool read = std::fgets(text, sizeof text, file) != nullptr;
  std::fclose(file);
  if (!read) return false;
  *line = text;
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  return true;
}

// `text` as a whole decimal number, nothing before or after it.
template <typename Number>
bool ParseWhole(std::string_view text, Number* value) {
  const char* const end = text.data() + text.size();
  const std::from_chars_result parsed = std::from_chars(text.data(), end, *value);
  return parsed.ec == std::errc() && parsed.ptr == end && !text.empty();
}

template <typename Number>
bool ReadWhole(const std::string& path, Number* value) {
  std::string line;
  return ReadFirstLine(path, &line) && ParseWhole(line, value);
}

// Whether the comma-separated `list` holds `name`.
bool ListHolds(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const size_t comma = std::min(list.find(','), list.size());
    if (list.substr(0, comma) == name) return true;
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return false;
}

// A group's folder, and every folder above it up to and with the hierarchy's own `base`, deepest
// first. A path that names no group below the base (one that climbs with "..", as a group outside
// the process's namespace is listed) gives the base alone: inside a container, the base is the
// container's group.
std::vector<std::string> FoldersUpFrom(const std::string& base, std::string path) {
  if (path.empty() || path.front() != '/' || path.find("/..") != std::string::npos) path = "/";
  std::vector<std::string> folders;
  while (path.size() > 1) {
    folders.push_back(base + path);
    path.resize(path.find_last_of('/'));
  }
  folders.push_back(base);
  return folders;
}

// Calls visit(folder, version2) for each folder of the groups the process is in that `controller`
// governs: its own group and those enclosing it, in each mount where the hierarchy may be.
void VisitGroupFolders(const CgroupFiles& files, const char* controller,
                       const std::function<void(const std::string&, bool)>& visit) {
  std::FILE* membership = std::fopen(files.membership.c_str(), "r");
  if (membership == nullptr) return;
  char text[4096];
  while (std::fgets(text, sizeof text, membership) != nullptr) {
    std::string_view line(text);
    if (line.empty()) continue;  // a NUL where the line starts
    if (line.back() != '\n' && !std::feof(membership)) {
      // A line past the buffer names no group that can be read: skip the whole of it.
      int c = 0;
      while ((c = std::fgetc(membership)) != EOF && c != '\n') {
      }
      continue;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    std::vector<std::string> bases;
    const bool version2 = id == "0" && controllers.empty();
    if (version2) {
      bases = {files.root, files.root + "/unified"};
    } else if (ListHolds(controllers, controller)) {
      bases = {files.root + "/" + std::string(controllers), files.root + "/" + controller};
    }
    for (const std::string& base : bases) {
      for (const std::string& folder : FoldersUpFrom(base, path)) visit(folder, version2);
    }
  }
  std::fclose(membership);
}

// The CPUs a quota of `quota` microseconds in every `period` allows, rounded up; 0 for none.
uint64_t CpusOfQuota(int64_t quota, int64_t period) {
  if (quota <= 0 || period <= 0) return 0;
  const uint64_t whole = static_cast<uint64_t>(quota) / static_cast<uint64_t>(period);
  return std::max<uint64_t>(1, whole + (static_cast<uint64_t>(quota) % static_cast<uint64_t>(period) != 0));
}

// The CPUs that one group's quota allows: v2's cpu.max ("QUOTA PERIOD" or "max PERIOD"), v1's
// cpu.cfs_quota_us (-1 for none) over cpu.cfs_period_us; 0 for none.
uint64_t GroupCpus(const std::string& folder, bool version2) {
  int64_t quota = 0;
  int64_t period = 0;
  if (version2) {
    std::string line;
    if (!ReadFirstLine(folder + "/cpu.max", &line)) return 0;
    const size_t space = line.find(' ');
    if (space == std::string::npos) return 0;
    const std::string_view text(line);
    if (!ParseWhole(text.substr(0, space), &quota) || !ParseWhole(text.substr(space + 1), &period)) return 0;
  } else if (!ReadWhole(folder + "/cpu.cfs_quota_us", &quota) || !ReadWhole(folder + "/cpu.cfs_period_us", &period)) {
    return 0;
  }
  return CpusOfQuota(quota, period);
}

// What one group leaves below its memory limit; UINT64_MAX for no limit. A usage that cannot be
// read counts as none.
uint64_t GroupRoom(const std::string& folder, bool version2) {
  uint64_t limit = 0;
  if (!ReadWhole(folder + (version2 ? "/memory.max" : "/memory.limit_in_bytes"), &limit) ||
      limit >= kNoMemoryLimitFrom) {
    return UINT64_MAX;
  }
  uint64_t usage = 0;
  if (!ReadWhole(folder + (version2 ? "/memory.current" : "/memory.usage_in_bytes"), &usage)) usage = 0;
  return limit > usage ? limit - usage : 0;
}

// The CPUs of the process's affinity mask; 0 where the system cannot say.
unsigned AffinityCpus() {
#if defined(__linux__)
  // The mask is as large as the kernel's CPU count, which may pass cpu_set_t's 1024.
  for (size_t cpus = CPU_SETSIZE; cpus <= (size_t{1} << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    const int status = sched_getaffinity(0, size, set);
    const int count = status == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (status == 0) return static_cast<unsigned>(count);
    if (errno != EINVAL) return 0;
  }
  return 0;
#elif defined(_WIN32)
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
#else
  return 0;
#endif
}

}  // namespace

unsigned CgroupCpuLimit(const CgroupFiles& files) {
  uint64_t cpus = 0;
  VisitGroupFolders(files, "cpu", [&cpus](const std::string& folder, bool version2) {
    const uint64_t group = GroupCpus(folder, version2);
    if (group != 0) cpus = cpus == 0 ? group : std::min(cpus, group);
  });
  return static_cast<unsigned>(std::min<uint64_t>(cpus, UINT32_MAX));
}

uint64_t CgroupMemoryRoom(const CgroupFiles& files) {
  uint64_t room = UINT64_MAX;
  VisitGroupFolders(files, "memory", [&room](const std::string& folder, bool version2) {
    room = std::min(room, GroupRoom(folder, version2));
  });
  return room;
}

unsigned UsableCpus() {
  unsigned cpus = AffinityCpus();
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
#if defined(__linux__)
  const unsigned quota = CgroupCpuLimit();
  if (quota != 0) cpus = cpus == 0 ? quota : std::min(cpus, quota);
#endif
  return std::max(1u, cpus);
}

}  // namespace minihost
