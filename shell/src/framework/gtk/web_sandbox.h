#pragma once
// WebKit's web-process sandbox and whether this machine can run it. WebKitGTK starts each web
// process inside /usr/bin/bwrap and its accessibility bus proxy, /usr/bin/xdg-dbus-proxy, in
// another (paths built into the library). For a display named ":N" (read from DISPLAY) it takes
// the network away and binds only /tmp/.X11-unix/XN into the sandbox's private /tmp: without
// that socket file the web process cannot open the display, and the program aborts when the
// web process dies at start. Other display names keep the network. The proxy listens on sockets
// in the user's runtime folder (webkitgtk/a11y-proxy-XXXXXX there); a path too long for a socket
// address makes the proxy fail, and the program with it.

#include <optional>
#include <string>
#include <string_view>

#include "os/process_runner.h"
#include "support/expected.h"

using WebKitWebContext = struct _WebKitWebContext;
using WebKitWebView = struct _WebKitWebView;

namespace velloran::framework::gtk {

// A Unix stream socket: a file, or a name in the abstract namespace.
struct UnixSocketAddress {
  std::string name;
  bool abstract = false;
  bool operator==(const UnixSocketAddress&) const = default;
};

// The socket through which a sandboxed web process reaches the display: for ":N" the socket
// file, for "unix:N" the abstract name (the socket file is hidden there, the network is not);
// none for a display over TCP, which the sandbox leaves reachable. Fails for a name no X
// client could use.
Expected<std::optional<UnixSocketAddress>, std::string> sandboxed_display_socket(std::string_view display);

// Whether a server accepts connections on the socket; why not otherwise.
Expected<void, std::string> accepts_connections(const UnixSocketAddress& address);

// Whether the web process sandbox can run here with this display and runtime folder (GLib's,
// which WebKit uses): both programs are there, the proxy's sockets fit in the runtime folder,
// bwrap can make the namespaces WebKit asks for (tried once through the runner), and the display
// can be reached from inside. Why not otherwise.
Expected<void, std::string> web_sandbox_support(os::ProcessRunner& runner, std::string_view display,
                                                std::string_view runtime_folder);

// Turns the sandbox on for the context's web processes when the machine supports it; logs
// which, and why not. Before the context starts its first web process.
void use_web_sandbox_where_supported(WebKitWebContext* context);

// A sandboxed web process cannot reach Mesa's shader cache (it lives in the user's home, which
// is not bound inside), so a page drawn with GL compiles all its shaders again at its first
// frame; with a software renderer that takes seconds on a busy machine, and a page first shown
// late stays undrawn meanwhile. The view's page is drawn without GL when its context is
// sandboxed. Before the view loads its page.
void draw_without_gl_when_sandboxed(WebKitWebView* view);

}  // namespace velloran::framework::gtk
