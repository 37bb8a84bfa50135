#pragma once
// Scripted windows and processes for tests.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "os/desktop_windows.h"
#include "support/expected.h"

namespace velloran::os::sim {

struct SimWindow {
  std::u16string title{};
  std::uint32_t process_id = 0;
  std::u16string class_name{};
  std::optional<WindowId> focused_control{};
  std::u16string instance_name{};
};

struct SimProcess {
  std::u16string image_path{};
  // open_process fails with this text when set.
  std::optional<std::string> open_error{};
};

class SimDesktopWindows final : public DesktopWindows {
 public:
  WindowId add_window(SimWindow window);
  void set_foreground(std::optional<WindowId> window);
  void set_process(std::uint32_t process_id, SimProcess process);

  std::optional<WindowId> foreground_window() override;
  std::u16string window_text(WindowId window, std::size_t buffer_units) override;
  std::uint32_t window_process_id(WindowId window) override;
  Expected<std::unique_ptr<OpenedProcess>, std::string> open_process(std::uint32_t process_id) override;
  std::u16string class_name(WindowId window, std::size_t buffer_units) override;
  std::u16string instance_name(WindowId window, std::size_t buffer_units) override;
  std::optional<WindowId> focused_control(WindowId window) override;

 private:
  std::optional<SimWindow> window(WindowId id) const;

  mutable std::mutex mutex_;
  std::map<WindowId, SimWindow> windows_;
  std::map<std::uint32_t, SimProcess> processes_;
  std::optional<WindowId> foreground_;
  WindowId next_id_ = 0x1001;
};

}  // namespace velloran::os::sim
