#include "os/linux/cpu_topology.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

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

}  // namespace

LinuxCpuTopology::LinuxCpuTopology(std::filesystem::path cpu_root) : cpu_root_(std::move(cpu_root)) {}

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
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return static_cast<std::size_t>(online);
  unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? hw : 1;
}

}  // namespace velloran::os::linux_os
