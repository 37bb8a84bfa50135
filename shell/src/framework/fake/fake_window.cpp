#include "framework/fake/fake_window.h"

#include <cmath>

#include "support/expected.h"

namespace velloran::framework {

FakeWindow::FakeWindow(WindowOptions options, std::function<void(bool)> focus_changed)
    : options_(std::move(options)),
      focus_changed_(std::move(focus_changed)),
      size_{static_cast<std::uint32_t>(std::lround(options_.inner_size.width)),
            static_cast<std::uint32_t>(std::lround(options_.inner_size.height))},
      visible_(options_.visible),
      focused_(options_.visible && options_.focused) {}

WindowResult<> FakeWindow::record(std::string_view operation, Json argument) {
  auto outcome = failures_.check(operation);
  std::lock_guard lock(mutex_);
  calls_.push_back({std::string(operation), std::move(argument)});
  return outcome;
}

WindowResult<> FakeWindow::record_then(std::string_view operation, Json argument,
                                       const std::function<void()>& apply) {
  auto r = record(operation, std::move(argument));
  if (r) {
    std::lock_guard lock(mutex_);
    apply();
  }
  return r;
}

WindowResult<> FakeWindow::show() {
  return record_then("show", nullptr, [this] { visible_ = true; });
}
WindowResult<> FakeWindow::hide() {
  return record_then("hide", nullptr, [this] { visible_ = false; });
}
WindowResult<> FakeWindow::close() {
  auto r = record("close");
  if (r) fire(WindowEvent::Kind::CloseRequested);
  return r;
}
WindowResult<> FakeWindow::minimize() { return record("minimize"); }
WindowResult<> FakeWindow::unminimize() { return record("unminimize"); }
WindowResult<> FakeWindow::toggle_maximize() { return record("toggle_maximize"); }
WindowResult<> FakeWindow::center() { return record("center"); }
WindowResult<> FakeWindow::set_focus() { return record("set_focus"); }
WindowResult<> FakeWindow::start_dragging() { return record("start_dragging"); }
WindowResult<> FakeWindow::set_resizable(bool resizable) { return record("set_resizable", resizable); }
WindowResult<> FakeWindow::set_maximizable(bool maximizable) { return record("set_maximizable", maximizable); }
WindowResult<> FakeWindow::set_always_on_top(bool on_top) { return record("set_always_on_top", on_top); }
WindowResult<> FakeWindow::set_skip_taskbar(bool skip) { return record("set_skip_taskbar", skip); }
WindowResult<> FakeWindow::set_ignore_cursor_events(bool ignore) { return record("set_ignore_cursor_events", ignore); }
WindowResult<> FakeWindow::set_size(PhysicalSize size) {
  return record_then("set_size", Json{{"width", size.width}, {"height", size.height}}, [this, size] { size_ = size; });
}
WindowResult<> FakeWindow::set_position(PhysicalPosition position) {
  return record_then("set_position", Json{{"x", position.x}, {"y", position.y}},
                     [this, position] { position_ = position; });
}
WindowResult<> FakeWindow::set_icon(const Image& icon) {
  return record("set_icon", Json{{"width", icon.width}, {"height", icon.height}});
}
WindowResult<PhysicalSize> FakeWindow::inner_size() {
  if (auto r = record("inner_size"); !r) return forward_error(r);
  std::lock_guard lock(mutex_);
  return size_;
}
WindowResult<PhysicalPosition> FakeWindow::outer_position() {
  if (auto r = record("outer_position"); !r) return forward_error(r);
  std::lock_guard lock(mutex_);
  return position_;
}
WindowResult<double> FakeWindow::scale_factor() {
  if (auto r = record("scale_factor"); !r) return forward_error(r);
  std::lock_guard lock(mutex_);
  return scale_;
}
WindowResult<bool> FakeWindow::is_visible() {
  if (auto r = record("is_visible"); !r) return forward_error(r);
  return visible();
}
WindowResult<bool> FakeWindow::is_focused() {
  if (auto r = record("is_focused"); !r) return forward_error(r);
  std::lock_guard lock(mutex_);
  return focused_;
}
WindowResult<std::string> FakeWindow::title() {
  if (auto r = record("title"); !r) return forward_error(r);
  return options_.title;
}
WindowResult<> FakeWindow::eval(std::string script) { return record("eval", std::move(script)); }
WindowResult<> FakeWindow::send_channel(std::uint32_t channel_id, Json payload) {
  if (auto r = failures_.check("send_channel"); !r) return r;
  std::lock_guard lock(mutex_);
  channel_messages_.push_back({channel_id, std::move(payload)});
  return {};
}
void FakeWindow::on_event(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<WindowCall> FakeWindow::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
std::vector<ChannelMessage> FakeWindow::channel_messages() const {
  std::lock_guard lock(mutex_);
  return channel_messages_;
}
bool FakeWindow::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}
bool FakeWindow::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}
void FakeWindow::set_scale(double scale) {
  std::lock_guard lock(mutex_);
  scale_ = scale;
}

void FakeWindow::set_focused(bool focused) {
  {
    std::lock_guard lock(mutex_);
    if (focused_ == focused) return;
    focused_ = focused;
  }
  if (focus_changed_) focus_changed_(focused);
}

WindowEvent FakeWindow::fire(WindowEvent::Kind kind) {
  WindowEvent event(kind);
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (handler) handler(event);
  if (kind == WindowEvent::Kind::CloseRequested && !event.close_prevented()) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    visible_ = false;
  }
  return event;
}

}  // namespace velloran::framework
