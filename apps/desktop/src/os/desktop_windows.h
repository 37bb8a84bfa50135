#pragma once
// The windows of the user's desktop as the context capture and the insertion strategy read
// them: the foreground window, its title, owning process and class, the control that has the
// keyboard focus, and the image path of a process. Texts are UTF-16 and read into buffers of
// a given size, as the desktop's own calls do.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "support/expected.h"

namespace velloran::os {

using WindowId = std::uint64_t;

// What a buffer of that many units holds of the text, its terminator included.
inline std::u16string fit_into_buffer(std::u16string text, std::size_t buffer_units) {
  if (buffer_units == 0) return {};
  if (text.size() > buffer_units - 1) text.resize(buffer_units - 1);
  return text;
}

// A process opened for limited queries; closed when destroyed.
class OpenedProcess {
 public:
  virtual ~OpenedProcess() = default;
  // The full path of the process's image. Fails with the system's text, also when the path
  // does not fit into buffer_units units.
  virtual Expected<std::u16string, std::string> image_path(std::size_t buffer_units) = 0;
};

class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;

  // Nothing while no window is in the foreground.
  virtual std::optional<WindowId> foreground_window() = 0;
  // At most buffer_units - 1 units of the title; empty for a window without one.
  virtual std::u16string window_text(WindowId window, std::size_t buffer_units) = 0;
  // 0 when the owner is unknown.
  virtual std::uint32_t window_process_id(WindowId window) = 0;
  // The system's text when the process cannot be opened (gone, not ours to see).
  virtual Expected<std::unique_ptr<OpenedProcess>, std::string> open_process(std::uint32_t process_id) = 0;
  // At most buffer_units - 1 units; empty when unreadable.
  virtual std::u16string class_name(WindowId window, std::size_t buffer_units) = 0;
  // The other name a window's class may carry (X's instance name, which a user can pick);
  // empty where the desktop has none or it is unreadable. As class_name otherwise.
  virtual std::u16string instance_name(WindowId window, std::size_t buffer_units) = 0;
  // The control of the window's thread that has the keyboard focus; nothing when none has.
  virtual std::optional<WindowId> focused_control(WindowId window) = 0;
};

}  // namespace velloran::os
