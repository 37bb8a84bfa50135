#pragma once
// The running desktop application, reached through a shared handle from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "framework/app_handle.h"
#include "framework/command_router.h"
#include "framework/event_hub.h"
#include "framework/image.h"
#include "framework/json.h"
#include "framework/managed_state.h"
#include "framework/tray.h"
#include "framework/window.h"
#include "framework/window_options.h"
#include "support/expected.h"

namespace velloran::framework {

// In framework/app_context.h, with the updater's settings: only its readers include it.
struct PackageInfo;

class App {
 public:
  virtual ~App() = default;

  // To every page listening / to the listening pages of one window. Any thread; never waits.
  virtual Expected<void, std::string> emit(std::string_view event, const Json& payload) = 0;
  virtual Expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                                   const Json& payload) = 0;
  // Emits the event and holds it as the topic's current state (see EventHub::hold). Any thread.
  Expected<void, std::string> emit_held(std::string_view topic, std::string_view event, const Json& payload);

  // Null when no window has the label.
  virtual std::shared_ptr<Window> get_window(std::string_view label) const = 0;
  virtual Expected<std::shared_ptr<Window>, std::string> create_window(const WindowOptions& options) = 0;

  // Fails when a tray of the identifier exists or the desktop has no notification area.
  virtual Expected<std::shared_ptr<Tray>, std::string> create_tray(TrayOptions options) = 0;
  // Null when no tray has the identifier. Any thread.
  virtual std::shared_ptr<Tray> get_tray(std::string_view id) const = 0;

  // Queues fn for the main thread and returns at once.
  virtual Expected<void, std::string> run_on_main(std::function<void()> fn) = 0;
  // Runs the task on the task runtime, off the main thread; it may block and sleep. The end of
  // the application waits a bounded time for its tasks.
  virtual void spawn(std::function<void()> task) = 0;
  // Requested when the application ends, before its tasks are waited for: a task that waits
  // long waits on it as well. Any thread.
  std::stop_token task_stop() const { return task_stop_.get_token(); }

  // Asks the loop to end with the code; the run-event handler may refuse.
  virtual void request_exit(int code) = 0;
  // Ends the process and starts the executable again with the same arguments. Fails at once,
  // ending nothing, when the executable cannot be started again.
  virtual Expected<void, std::string> request_restart() = 0;

  virtual const PackageInfo& package_info() const = 0;
  virtual Expected<Image, std::string> decode_icon(std::span<const std::uint8_t> bytes) const = 0;

  // The colour scheme the desktop asks applications for: dark (true) or light (false), nothing
  // while it states no preference. Any thread.
  virtual std::optional<bool> desktop_prefers_dark() const = 0;
  // Runs `changed` on the main thread whenever the desktop says its theme changed: its colour
  // scheme, or a write to `settings_file` (the toolkit settings the system theme is read from).
  // False, and `changed` is not kept, when that file cannot be followed: the caller then looks
  // for itself.
  virtual bool follow_theme_changes(const std::filesystem::path& settings_file, std::function<void()> changed) = 0;

  // The first value of a type stays.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    return managed_.manage(std::move(value));
  }
  template <typename T>
  std::shared_ptr<T> state() const {
    return managed_.state<T>();
  }

  virtual EventHub& event_hub() = 0;

 protected:
  void request_task_stop() { task_stop_.request_stop(); }

 private:
  ManagedState managed_;
  std::stop_source task_stop_;
};

// Sends an event to the channels of its listeners; the emit of every App.
Expected<void, std::string> deliver_event(const App& app, const EventHub& hub, std::string_view event,
                                               const Json& payload, std::optional<std::string_view> window_label);

}  // namespace velloran::framework
