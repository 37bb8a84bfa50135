#pragma once
// One native window with its page, by label. Sizes and positions are physical pixels.
// Called off the main thread, an operation waits until the main thread has done it, so never
// call one while holding the coordinator lock. send_channel and eval only queue.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/image.h"
#include "framework/json.h"
#include "support/expected.h"

namespace velloran::framework {

template <typename T = void>
using WindowResult = Expected<T, std::string>;

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

class WindowEvent {
 public:
  enum class Kind { CloseRequested, Destroyed };
  explicit WindowEvent(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }
  // Only a close request can be prevented; the window then stays as it is.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  Kind kind_;
  bool close_prevented_ = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual WindowResult<> show() = 0;
  virtual WindowResult<> hide() = 0;
  virtual WindowResult<> close() = 0;
  virtual WindowResult<> minimize() = 0;
  virtual WindowResult<> unminimize() = 0;
  virtual WindowResult<> toggle_maximize() = 0;
  virtual WindowResult<> center() = 0;
  virtual WindowResult<> set_focus() = 0;
  virtual WindowResult<> start_dragging() = 0;
  virtual WindowResult<> set_resizable(bool resizable) = 0;
  virtual WindowResult<> set_maximizable(bool maximizable) = 0;
  virtual WindowResult<> set_always_on_top(bool on_top) = 0;
  virtual WindowResult<> set_skip_taskbar(bool skip) = 0;
  virtual WindowResult<> set_ignore_cursor_events(bool ignore) = 0;
  virtual WindowResult<> set_size(PhysicalSize size) = 0;
  virtual WindowResult<> set_position(PhysicalPosition position) = 0;
  virtual WindowResult<> set_icon(const Image& icon) = 0;
  virtual WindowResult<PhysicalSize> inner_size() = 0;
  virtual WindowResult<PhysicalPosition> outer_position() = 0;
  virtual WindowResult<double> scale_factor() = 0;
  virtual WindowResult<bool> is_visible() = 0;
  // Whether the window has the keyboard focus.
  virtual WindowResult<bool> is_focused() = 0;
  virtual WindowResult<std::string> title() = 0;
  // Runs a script in the page; queued, its outcome is not awaited.
  virtual WindowResult<> eval(std::string script) = 0;
  // Hands a value to the page's channel `id`, in the order of the calls; never waits.
  virtual WindowResult<> send_channel(std::uint32_t channel_id, Json payload) = 0;
  // Replaces the earlier handler; called on the main thread.
  virtual void on_event(WindowEventHandler handler) = 0;
};

}  // namespace velloran::framework
