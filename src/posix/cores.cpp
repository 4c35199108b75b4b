#include "posix/cores.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "posix/descriptor.hpp"

namespace norvex {

namespace {

// The whole of a small file of the kernel's (/proc, /sys); none when it
// cannot be read.
std::optional<std::string> KernelFile(const std::string& path) {
  const Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!in.valid()) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n =
        RetryOnInterrupt([&] { return ::read(in.get(), buffer, sizeof buffer); });
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > (1u << 16)) return std::nullopt;  // none of these is that long
  }
}

// The processors of the affinity mask, in a set large enough for the
// machine's processor numbers.
int AffinityCores() {
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
    const bool read = ::sched_getaffinity(0, size, set) == 0;
    const int error = errno;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return count;
    if (error != EINVAL) break;  // EINVAL: the set is too small for the machine
  }
  return static_cast<int>(std::thread::hardware_concurrency());
}

// The path of the process's cgroup v2 group, from its "0::" line; none on a
// system without cgroup v2.
std::optional<std::string> OwnGroup() {
  const std::optional<std::string> lines = KernelFile("/proc/self/cgroup");
  if (!lines) return std::nullopt;
  std::string_view rest = *lines;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.starts_with("0::/")) return std::string(line.substr(3));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// The lowest CPU limit of the group and the groups above it: a limit higher
// up holds for every group below.
std::optional<int> GroupCores() {
  // A group outside the cgroup namespace the process sees is shown as
  // "/../..": it has no folder under /sys/fs/cgroup.
  const std::optional<std::string> group = OwnGroup();
  if (!group || group->find("/..") != std::string::npos) return std::nullopt;
  std::optional<int> cores;
  std::string path = *group;
  for (;;) {
    if (const std::optional<std::string> max = KernelFile(
            "/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max")) {
      if (const std::optional<int> limit = CoresOfCpuMax(*max))
        cores = cores ? std::min(*cores, *limit) : *limit;
    }
    if (path == "/") return cores;
    const std::size_t slash = path.rfind('/');
    path.erase(slash == 0 ? 1 : slash);
  }
}

}  // namespace

std::optional<int> CoresOfCpuMax(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.remove_suffix(1);
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view quota = text.substr(0, blank);
  const std::string_view period = text.substr(blank + 1);
  std::uint64_t q = 0;
  std::uint64_t p = 0;
  const auto read = [](std::string_view digits, std::uint64_t& value) {
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty();
  };
  if (quota == "max" || !read(quota, q) || !read(period, p) || p == 0) {
    return std::nullopt;
  }
  const std::uint64_t cores = q / p + (q % p != 0 ? 1 : 0);
  return static_cast<int>(std::clamp<std::uint64_t>(cores, 1, 1u << 20));
}

int AvailableCores() {
  int cores = AffinityCores();
  if (const std::optional<int> limit = GroupCores()) cores = std::min(cores, *limit);
  return std::max(cores, 1);
}

}  // namespace norvex
