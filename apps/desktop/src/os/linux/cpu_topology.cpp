#include "os/linux/cpu_topology.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "os/linux/cpu_quota.h"

namespace velloran::os::linux_os {
namespace {

std::optional<long> read_number(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!in || !std::getline(in, text)) return std::nullopt;
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end == text.data()) return std::nullopt;
  return value;
}

bool is_cpu_entry(const std::string& name) {
  if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0) return false;
  return name.find_first_not_of("0123456789", 3) == std::string::npos;
}

struct CpuSetFree {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

// The processors of the affinity mask; nothing when the system does not say.
std::optional<std::set<int>> allowed_cpu_set() {
  for (std::size_t count = 1024; count <= (1u << 20); count *= 4) {
    std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(count));
    if (!set) return std::nullopt;
    std::size_t size = CPU_ALLOC_SIZE(count);
    if (::sched_getaffinity(0, size, set.get()) != 0) {
      if (errno == EINVAL) continue;  // more processors than the set holds
      return std::nullopt;
    }
    std::set<int> cpus;
    for (std::size_t cpu = 0; cpu < count; ++cpu)
      if (CPU_ISSET_S(cpu, size, set.get())) cpus.insert(static_cast<int>(cpu));
    if (cpus.empty()) return std::nullopt;
    return cpus;
  }
  return std::nullopt;
}

std::size_t at_most(std::size_t count, std::optional<std::size_t> limit) {
  return limit ? std::max<std::size_t>(1, std::min(count, *limit)) : count;
}

}  // namespace

LinuxCpuTopology::LinuxCpuTopology(std::filesystem::path cpu_root, std::filesystem::path cgroup_root,
                                   std::filesystem::path self_cgroup, std::filesystem::path proc_stat)
    : cpu_root_(std::move(cpu_root)),
      cgroup_root_(std::move(cgroup_root)),
      self_cgroup_(std::move(self_cgroup)),
      proc_stat_(std::move(proc_stat)) {}

std::optional<std::size_t> LinuxCpuTopology::quota() const {
  std::ifstream in(self_cgroup_);
  std::stringstream text;
  text << in.rdbuf();
  return cgroup_cpu_limit(cgroup_root_, text.str());
}

std::optional<std::size_t> LinuxCpuTopology::physical_cores() const {
  std::set<std::pair<long, long>> cores;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(cpu_root_, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_cpu_entry(it->path().filename().string())) continue;
    auto topology = it->path() / "topology";
    auto core = read_number(topology / "core_id");
    if (!core) continue;  // an offline processor has no topology
    cores.emplace(read_number(topology / "physical_package_id").value_or(0), *core);
  }
  if (cores.empty()) return std::nullopt;
  return cores.size();
}

std::size_t LinuxCpuTopology::logical_processors() const {
  std::size_t count = 0;
  if (auto allowed = allowed_cpu_set()) {
    count = allowed->size();
  } else if (long online = ::sysconf(_SC_NPROCESSORS_ONLN); online > 0) {
    count = static_cast<std::size_t>(online);
  } else {
    count = std::max(1u, std::thread::hardware_concurrency());
  }
  return at_most(count, quota());
}

std::optional<CpuTimes> LinuxCpuTopology::times() const {
  auto cpus = allowed_cpu_set();
  if (!cpus) return std::nullopt;
  std::ifstream in(proc_stat_);
  std::stringstream text;
  text << in.rdbuf();
  return cpu_times_of(text.str(), *cpus);
}

std::optional<CpuTimes> cpu_times_of(std::string_view proc_stat_text, const std::set<int>& cpus) {
  std::optional<CpuTimes> sum;
  std::istringstream lines{std::string(proc_stat_text)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    if (!is_cpu_entry(name)) continue;
    int cpu = -1;
    std::from_chars(name.data() + 3, name.data() + name.size(), cpu);
    if (!cpus.contains(cpu)) continue;
    // user nice system idle iowait irq softirq steal
    std::uint64_t value[8] = {};
    int read = 0;
    while (read < 8 && fields >> value[read]) ++read;
    if (read < 5) continue;
    const std::uint64_t idle = value[3] + value[4];
    const std::uint64_t busy = value[0] + value[1] + value[2] + value[5] + value[6] + value[7];
    if (!sum) sum.emplace();
    sum->busy += busy;
    sum->total += busy + idle;
  }
  return sum;
}

}  // namespace velloran::os::linux_os
