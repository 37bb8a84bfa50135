#pragma once
// The CPU time a control group grants the process, in whole processors.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velloran::os::linux_os {

// Processors worth of time per period, rounded up; nothing for no limit or an unreadable one.
std::optional<std::size_t> quota_processors(long quota, long period);

// The tightest quota on the process's group and its ancestors, with the groups named as in
// /proc/self/cgroup and mounted under cgroup_root (both hierarchy versions).
std::optional<std::size_t> cgroup_cpu_limit(const std::filesystem::path& cgroup_root, std::string_view self_cgroup);

}  // namespace velloran::os::linux_os
