// The processors this program may run on: the ones its CPU affinity mask
// lets it use (taskset, a container's cpuset), no more than its cgroup's CPU
// limit allows where one is set.  The machine's count of processors says
// neither: a job pinned to two of eight cores that started eight workers
// would only make them take turns.
#pragma once

#include <optional>
#include <string_view>

namespace norvex {

// The processors of the calling thread's affinity mask, at most as many as
// the CPU limit of the process's cgroup and of the groups above it
// (cgroup v2: cpu.max under /sys/fs/cgroup, for the group /proc/self/cgroup
// names); at least 1.
int AvailableCores();

// The processors a cgroup v2 cpu.max grants: "QUOTA PERIOD" in microseconds,
// QUOTA / PERIOD rounded up, at least 1; none for "max" (no limit) or a text
// that is not one.
std::optional<int> CoresOfCpuMax(std::string_view text);

}  // namespace norvex
