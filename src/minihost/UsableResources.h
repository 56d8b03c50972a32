// What the process may use of the machine, as a host sizes its threads and its memory inside a
// container: the CPUs its affinity mask and its control groups' quota allow, and the memory its
// control groups leave. The control group reads take their files' places, so tests point them at
// a fake hierarchy.
#pragma once

#include <cstdint>
#include <string>

namespace minihost {

// Where the control groups are read: the cgroup file systems mounted under `root` (version 2 at
// the root itself or at root/unified, version 1 a folder per controller) and the process's
// memberships as `membership` lists them ("ID:CONTROLLERS:PATH" lines, "0::PATH" for version 2).
struct CgroupFiles {
  std::string root = "/sys/fs/cgroup";
  std::string membership = "/proc/self/cgroup";
};

// The CPUs that the control groups' quota allows (quota over period, rounded up, at least 1): the
// tightest of the process's group and those enclosing it, v2's cpu.max or v1's cpu.cfs_quota_us
// and cpu.cfs_period_us. 0 where no quota is set ("max", -1) or nothing can be read.
unsigned CgroupCpuLimit(const CgroupFiles& files = {});

// What the control groups leave below their memory limit: the least, over the process's group and
// those enclosing it, of v2's memory.max less memory.current or v1's memory.limit_in_bytes less
// memory.usage_in_bytes. UINT64_MAX where no limit is set ("max", or v1's unlimited, a limit past
// 2^62 bytes) or nothing can be read.
uint64_t CgroupMemoryRoom(const CgroupFiles& files = {});

// The CPUs this process may run on: those of its affinity mask, no more than the control groups'
// quota allows; at least 1.
unsigned UsableCpus();

}  // namespace minihost
