#include "os/linux/cpu_quota.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace velloran::os::linux_os {
namespace {

namespace fs = std::filesystem;

std::optional<long> parse_number(std::string_view text) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end == text.data()) return std::nullopt;
  return value;
}

std::string read_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// "quota period" or "max period".
std::optional<std::size_t> v2_limit(const fs::path& group) {
  std::istringstream fields(read_line(group / "cpu.max"));
  std::string quota, period;
  if (!(fields >> quota >> period)) return std::nullopt;
  auto q = parse_number(quota);
  auto p = parse_number(period);
  if (!q || !p) return std::nullopt;
  return quota_processors(*q, *p);
}

std::optional<std::size_t> v1_limit(const fs::path& group) {
  auto q = parse_number(read_line(group / "cpu.cfs_quota_us"));
  auto p = parse_number(read_line(group / "cpu.cfs_period_us"));
  if (!q || !p) return std::nullopt;
  return quota_processors(*q, *p);
}

template <typename Limit>
std::optional<std::size_t> tightest_up_to(const fs::path& mount, std::string_view group_path, Limit limit) {
  std::optional<std::size_t> best;
  fs::path relative = fs::path(std::string(group_path)).relative_path();
  while (true) {
    if (auto found = limit(mount / relative)) best = best ? std::min(*best, *found) : *found;
    if (relative.empty()) break;
    relative = relative.parent_path();
  }
  return best;
}

bool names_cpu_controller(std::string_view controllers) {
  while (!controllers.empty()) {
    auto comma = controllers.find(',');
    if (controllers.substr(0, comma) == "cpu") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<std::size_t> quota_processors(long quota, long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  return static_cast<std::size_t>((quota + period - 1) / period);
}

std::optional<std::size_t> cgroup_cpu_limit(const fs::path& cgroup_root, std::string_view self_cgroup) {
  std::optional<std::size_t> best;
  auto keep = [&](std::optional<std::size_t> found) {
    if (found) best = best ? std::min(*best, *found) : *found;
  };
  std::istringstream lines{std::string(self_cgroup)};
  for (std::string line; std::getline(lines, line);) {
    // hierarchy-id:controllers:path
    auto first = line.find(':');
    auto second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    std::string_view controllers(line.data() + first + 1, second - first - 1);
    std::string_view path(line.data() + second + 1, line.size() - second - 1);
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      keep(tightest_up_to(cgroup_root, path, v2_limit));
    } else if (names_cpu_controller(controllers)) {
      std::string mount(controllers);
      keep(tightest_up_to(cgroup_root / mount, path, v1_limit));
      if (mount != "cpu") keep(tightest_up_to(cgroup_root / "cpu", path, v1_limit));
    }
  }
  return best;
}

}  // namespace velloran::os::linux_os
