#pragma once
// The desktop's windows on X11, read the way a window manager publishes them: the active
// window mark, the window's names, its owner's process id, and /proc for the image path.

#include <string>

#include "os/desktop_windows.h"
#include "os/linux/x11/x11_lazy_connection.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class X11DesktopWindows final : public DesktopWindows {
 public:
  // An empty display name means $DISPLAY.
  explicit X11DesktopWindows(std::string display_name);

  std::optional<WindowId> foreground_window() override;
  std::u16string window_text(WindowId window, std::size_t buffer_units) override;
  std::uint32_t window_process_id(WindowId window) override;
  Expected<std::unique_ptr<OpenedProcess>, std::string> open_process(std::uint32_t process_id) override;
  std::u16string class_name(WindowId window, std::size_t buffer_units) override;
  std::u16string instance_name(WindowId window, std::size_t buffer_units) override;
  std::optional<WindowId> focused_control(WindowId window) override;

 private:
  // WM_CLASS holds the instance name (0), then the class name (1).
  std::string class_part(WindowId window, std::size_t index);

  LazyConnection connection_;
};

}  // namespace velloran::os::linux_os
