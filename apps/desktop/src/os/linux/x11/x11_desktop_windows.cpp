#include "os/linux/x11/x11_desktop_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "os/linux/x11/x11_window_property.h"
#include "support/file_descriptor.h"
#include "support/utf16.h"

namespace velloran::os::linux_os {

namespace {

std::string os_error_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

std::optional<unsigned long> first_cardinal(const std::optional<WindowProperty>& property) {
  auto values = cardinals(property);
  if (values.empty()) return std::nullopt;
  return static_cast<unsigned long>(values.front());
}

std::string latin1_to_utf8(const std::vector<unsigned char>& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::optional<Window> parent_of(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
  if (children) XFree(children);
  return parent;
}

bool has_wm_state(Display* display, Window window) { return read_property(display, window, "WM_STATE").has_value(); }

// A window manager's frame holds the client; without one the top-level is the client.
Window client_of(Display* display, Window top_level) {
  if (has_wm_state(display, top_level)) return top_level;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = top_level;
  if (XQueryTree(display, top_level, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i)
      if (has_wm_state(display, children[i])) {
        found = children[i];
        break;
      }
    if (children) XFree(children);
  }
  return found;
}

std::string local_host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

class ProcFolder final : public OpenedProcess {
 public:
  explicit ProcFolder(int fd) : folder_(fd) {}

  Expected<std::u16string, std::string> image_path(std::size_t buffer_units) override {
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t length = readlinkat(folder_.get(), "exe", buffer.data(), buffer.size());
    if (length < 0) return std::unexpected(os_error_text(errno));
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    // The kernel marks an image that was deleted or replaced since it started.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    std::u16string units = support::utf8_to_utf16_lossy(path);
    if (units.size() + 1 > buffer_units) return std::unexpected(os_error_text(ENAMETOOLONG));
    return units;
  }

 private:
  support::FileDescriptor folder_;
};

}  // namespace

X11DesktopWindows::X11DesktopWindows(std::string display_name) : connection_(std::move(display_name)) {}

std::optional<WindowId> X11DesktopWindows::foreground_window() {
  std::optional<WindowId> found;
  (void)connection_.use([&](Display* display) {
    Window root = DefaultRootWindow(display);
    if (auto active = first_cardinal(read_property(display, root, "_NET_ACTIVE_WINDOW")); active && *active != 0) {
      found = *active;
      return;
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root) return;
    Window top = focus;
    while (true) {
      auto parent = parent_of(display, top);
      if (!parent) return;
      if (*parent == root) break;
      top = *parent;
    }
    found = client_of(display, top);
  });
  return found;
}

std::u16string X11DesktopWindows::window_text(WindowId window, std::size_t buffer_units) {
  std::u16string title;
  (void)connection_.use([&](Display* display) {
    if (auto name = read_property(display, window, "_NET_WM_NAME"); name && name->format == 8) {
      title = support::utf8_to_utf16_lossy({reinterpret_cast<const char*>(name->bytes.data()), name->bytes.size()});
    } else if (auto legacy = read_property(display, window, "WM_NAME"); legacy && legacy->format == 8) {
      std::string text = legacy->type == XA_STRING
                             ? latin1_to_utf8(legacy->bytes)
                             : std::string(reinterpret_cast<const char*>(legacy->bytes.data()), legacy->bytes.size());
      title = support::utf8_to_utf16_lossy(text);
    }
  });
  return fit_into_buffer(std::move(title), buffer_units);
}

std::uint32_t X11DesktopWindows::window_process_id(WindowId window) {
  std::uint32_t pid = 0;
  (void)connection_.use([&](Display* display) {
    auto value = first_cardinal(read_property(display, window, "_NET_WM_PID"));
    if (!value) return;
    // A process id means nothing on another machine.
    if (auto machine = read_property(display, window, "WM_CLIENT_MACHINE"); machine && machine->format == 8) {
      std::string host(reinterpret_cast<const char*>(machine->bytes.data()), machine->bytes.size());
      if (!host.empty() && host.back() == '\0') host.pop_back();
      if (host != local_host_name()) return;
    }
    pid = static_cast<std::uint32_t>(*value);
  });
  return pid;
}

Expected<std::unique_ptr<OpenedProcess>, std::string> X11DesktopWindows::open_process(std::uint32_t process_id) {
  int fd = open(fmt::format("/proc/{}", process_id).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  return std::make_unique<ProcFolder>(fd);
}

std::u16string X11DesktopWindows::class_name(WindowId window, std::size_t buffer_units) {
  return fit_into_buffer(support::utf8_to_utf16_lossy(class_part(window, 1)), buffer_units);
}

std::u16string X11DesktopWindows::instance_name(WindowId window, std::size_t buffer_units) {
  return fit_into_buffer(support::utf8_to_utf16_lossy(class_part(window, 0)), buffer_units);
}

std::string X11DesktopWindows::class_part(WindowId window, std::size_t index) {
  std::string part;
  (void)connection_.use([&](Display* display) {
    auto wm_class = read_property(display, window, "WM_CLASS");
    if (!wm_class || wm_class->format != 8) return;
    // Instance and class, each ended by a NUL.
    std::string_view rest(reinterpret_cast<const char*>(wm_class->bytes.data()), wm_class->bytes.size());
    for (std::size_t skipped = 0; skipped < index; ++skipped) {
      const std::size_t end = rest.find('\0');
      if (end == std::string_view::npos) return;
      rest.remove_prefix(end + 1);
    }
    part = rest.substr(0, rest.find('\0'));
  });
  return part;
}

std::optional<WindowId> X11DesktopWindows::focused_control(WindowId window) {
  std::optional<WindowId> found;
  (void)connection_.use([&](Display* display) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot) return;
    for (Window at = focus; at != None;) {
      if (at == window) {
        found = focus;
        return;
      }
      auto parent = parent_of(display, at);
      if (!parent || *parent == at) return;
      at = *parent;
    }
  });
  return found;
}

}  // namespace velloran::os::linux_os
