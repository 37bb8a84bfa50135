#pragma once
// Whether WebKit can put its web processes in a bubblewrap sandbox on this machine: bwrap and
// xdg-dbus-proxy are installed and bwrap can make its namespaces (containers and some kernels
// refuse unprivileged user namespaces).

#include <optional>
#include <string>

namespace velloran::os::linux_os {

// Why the sandbox cannot be had; none when it can.
std::optional<std::string> web_sandbox_unavailable_reason();

}  // namespace velloran::os::linux_os
