#include "framework/gtk/web_sandbox.h"

#include <fmt/format.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "framework/gtk/log_targets.h"
#include "os/linux/process_runner.h"
#include "support/file_descriptor.h"
#include "support/io_error.h"
#include "support/log.h"

namespace velloran::framework::gtk {
namespace {

constexpr std::string_view kLogTarget = kGtkLogTarget;
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kBusProxy = "/usr/bin/xdg-dbus-proxy";
constexpr std::string_view kDisplaySocketPrefix = "/tmp/.X11-unix/X";
// The longest name WebKit gives a proxy's socket in the runtime folder.
constexpr std::string_view kProxySocketName = "/webkitgtk/a11y-proxy-XXXXXX";

std::string system_error_text(int error) { return IoError::from_errno(error).message(); }

}  // namespace

Expected<std::optional<UnixSocketAddress>, std::string> sandboxed_display_socket(std::string_view display) {
  const auto colon = display.rfind(':');
  std::string_view number = colon == std::string_view::npos ? std::string_view() : display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
    return std::unexpected(fmt::format("the display name \"{}\" has no display number", display));
  const std::string_view host = display.substr(0, colon);
  std::string socket = std::string(kDisplaySocketPrefix).append(number);
  if (host.empty()) return UnixSocketAddress{std::move(socket), false};
  if (host == "unix") return UnixSocketAddress{std::move(socket), true};
  return std::nullopt;
}

Expected<void, std::string> accepts_connections(const UnixSocketAddress& address) {
  const std::string shown = (address.abstract ? "@" : "") + address.name;
  sockaddr_un target{};
  target.sun_family = AF_UNIX;
  const std::size_t offset = address.abstract ? 1 : 0;
  if (address.name.size() + offset >= sizeof(target.sun_path)) return std::unexpected(shown + ": the name is too long");
  std::memcpy(target.sun_path + offset, address.name.data(), address.name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + address.name.size());
  support::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return std::unexpected(shown + ": " + system_error_text(errno));
  // A full backlog still means a server listens there.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), length) == 0 || errno == EAGAIN) return {};
  return std::unexpected(shown + ": " + system_error_text(errno));
}

Expected<void, std::string> web_sandbox_support(os::ProcessRunner& runner, std::string_view display,
                                                std::string_view runtime_folder) {
  for (const char* program : {kBubblewrap, kBusProxy}) {
    if (::access(program, X_OK) != 0) return std::unexpected(fmt::format("{}: {}", program, system_error_text(errno)));
  }
  constexpr std::size_t kLongestFolder = sizeof(sockaddr_un::sun_path) - 1 - kProxySocketName.size();
  if (runtime_folder.size() > kLongestFolder)
    return std::unexpected(fmt::format(
        "the runtime folder {} is too long for the sockets of the sandbox's D-Bus proxies ({} characters, at most {})",
        runtime_folder, runtime_folder.size(), kLongestFolder));
  auto socket = sandboxed_display_socket(display);
  if (!socket) return forward_error(socket);
  if (*socket) {
    if (auto reached = accepts_connections(**socket); !reached)
      return std::unexpected(fmt::format("the display {} cannot be reached from inside it: {}", display, reached.error()));
  }
  // The namespaces and mounts WebKit asks bwrap for; a container may refuse any of them.
  auto status = runner.run(kBubblewrap, {"--unshare-uts", "--unshare-pid", "--unshare-net", "--ro-bind", "/", "/",
                                         "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp", "--", "true"});
  if (!status) return std::unexpected(fmt::format("{} cannot be started: {}", kBubblewrap, status.error()));
  if (*status != 0)
    return std::unexpected(fmt::format("{} cannot make the sandbox here (exit status {})", kBubblewrap, *status));
  return {};
}

void use_web_sandbox_where_supported(WebKitWebContext* context) {
  os::linux_os::LinuxProcessRunner runner;
  const char* display = g_getenv("DISPLAY");
  if (auto supported = web_sandbox_support(runner, display ? display : "", g_get_user_runtime_dir()); !supported) {
    log::warn(kLogTarget, "The pages run without the web-process sandbox: {}", supported.error());
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  log::info(kLogTarget, "The pages run in the web-process sandbox");
}

void draw_without_gl_when_sandboxed(WebKitWebView* view) {
  if (!webkit_web_context_get_sandbox_enabled(webkit_web_view_get_context(view))) return;
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace velloran::framework::gtk
