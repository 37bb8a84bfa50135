#include "os/sim/sim_desktop_windows.h"

namespace velloran::os::sim {

namespace {

class SimOpenedProcess final : public OpenedProcess {
 public:
  explicit SimOpenedProcess(std::u16string path) : path_(std::move(path)) {}
  Expected<std::u16string, std::string> image_path(std::size_t buffer_units) override {
    if (path_.size() + 1 > buffer_units)
      return std::unexpected(std::string("The data area passed to a system call is too small. (os error 122)"));
    return path_;
  }

 private:
  std::u16string path_;
};

}  // namespace

WindowId SimDesktopWindows::add_window(SimWindow window) {
  std::lock_guard lock(mutex_);
  WindowId id = next_id_++;
  windows_[id] = std::move(window);
  return id;
}

void SimDesktopWindows::set_foreground(std::optional<WindowId> window) {
  std::lock_guard lock(mutex_);
  foreground_ = window;
}

void SimDesktopWindows::set_process(std::uint32_t process_id, SimProcess process) {
  std::lock_guard lock(mutex_);
  processes_[process_id] = std::move(process);
}

std::optional<SimWindow> SimDesktopWindows::window(WindowId id) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::optional<WindowId> SimDesktopWindows::foreground_window() {
  std::lock_guard lock(mutex_);
  return foreground_;
}

std::u16string SimDesktopWindows::window_text(WindowId id, std::size_t buffer_units) {
  auto found = window(id);
  return found ? fit_into_buffer(found->title, buffer_units) : std::u16string{};
}

std::uint32_t SimDesktopWindows::window_process_id(WindowId id) {
  auto found = window(id);
  return found ? found->process_id : 0;
}

Expected<std::unique_ptr<OpenedProcess>, std::string> SimDesktopWindows::open_process(std::uint32_t process_id) {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(process_id);
  if (it == processes_.end()) return std::unexpected(std::string("The parameter is incorrect. (os error 87)"));
  if (it->second.open_error) return std::unexpected(*it->second.open_error);
  return std::make_unique<SimOpenedProcess>(it->second.image_path);
}

std::u16string SimDesktopWindows::class_name(WindowId id, std::size_t buffer_units) {
  auto found = window(id);
  return found ? fit_into_buffer(found->class_name, buffer_units) : std::u16string{};
}

std::u16string SimDesktopWindows::instance_name(WindowId id, std::size_t buffer_units) {
  auto found = window(id);
  return found ? fit_into_buffer(found->instance_name, buffer_units) : std::u16string{};
}

std::optional<WindowId> SimDesktopWindows::focused_control(WindowId id) {
  auto found = window(id);
  return found ? found->focused_control : std::nullopt;
}

}  // namespace velloran::os::sim
