#pragma once
// A window that records what is done to it. Every operation can be made to fail by its name
// ("show", "set_size", ...); a failed operation is recorded too.

#include <mutex>
#include <vector>

#include "framework/fake/scripted_failures.h"
#include "framework/window.h"
#include "framework/window_options.h"

namespace velloran::framework {

struct WindowCall {
  std::string operation;
  // The argument, null for none.
  Json argument;
  bool operator==(const WindowCall&) const = default;
};

struct ChannelMessage {
  std::uint32_t channel_id;
  Json payload;
};

class FakeWindow final : public Window {
 public:
  // focus_changed hears each change of the focus the test scripts.
  explicit FakeWindow(WindowOptions options, std::function<void(bool)> focus_changed = {});

  const std::string& label() const override { return options_.label; }
  WindowResult<> show() override;
  WindowResult<> hide() override;
  WindowResult<> close() override;
  WindowResult<> minimize() override;
  WindowResult<> unminimize() override;
  WindowResult<> toggle_maximize() override;
  WindowResult<> center() override;
  WindowResult<> set_focus() override;
  WindowResult<> start_dragging() override;
  WindowResult<> set_resizable(bool resizable) override;
  WindowResult<> set_maximizable(bool maximizable) override;
  WindowResult<> set_always_on_top(bool on_top) override;
  WindowResult<> set_skip_taskbar(bool skip) override;
  WindowResult<> set_ignore_cursor_events(bool ignore) override;
  WindowResult<> set_size(PhysicalSize size) override;
  WindowResult<> set_position(PhysicalPosition position) override;
  WindowResult<> set_icon(const Image& icon) override;
  WindowResult<PhysicalSize> inner_size() override;
  WindowResult<PhysicalPosition> outer_position() override;
  WindowResult<double> scale_factor() override;
  WindowResult<bool> is_visible() override;
  WindowResult<bool> is_focused() override;
  WindowResult<std::string> title() override;
  WindowResult<> eval(std::string script) override;
  WindowResult<> send_channel(std::uint32_t channel_id, Json payload) override;
  void on_event(WindowEventHandler handler) override;

  // What the test sees and scripts.
  const WindowOptions& options() const { return options_; }
  std::vector<WindowCall> calls() const;
  std::vector<ChannelMessage> channel_messages() const;
  bool visible() const;
  bool closed() const;
  void set_scale(double scale);
  // The desktop gives the window the focus or takes it away.
  void set_focused(bool focused);
  void fail(std::string_view operation, std::string message) { failures_.fail(operation, std::move(message)); }
  void clear_failure(std::string_view operation) { failures_.clear(operation); }
  // Delivers an event to the handler as the desktop would; a close request that nobody
  // prevents closes the window.
  WindowEvent fire(WindowEvent::Kind kind);

 private:
  WindowResult<> record(std::string_view operation, Json argument = nullptr);
  // Records, and on success applies the change under the lock.
  WindowResult<> record_then(std::string_view operation, Json argument, const std::function<void()>& apply);

  WindowOptions options_;
  ScriptedFailures failures_;
  mutable std::mutex mutex_;
  std::vector<WindowCall> calls_;
  std::vector<ChannelMessage> channel_messages_;
  WindowEventHandler handler_;
  std::function<void(bool)> focus_changed_;
  PhysicalSize size_;
  PhysicalPosition position_;
  double scale_ = 1.0;
  bool visible_;
  bool focused_;
  bool closed_ = false;
};

}  // namespace velloran::framework
