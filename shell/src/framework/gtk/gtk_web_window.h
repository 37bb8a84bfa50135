#pragma once
// A GtkWindow holding one WebKitWebView with the page bridge. Operations from other threads
// wait for the main thread; send_channel and eval only queue.

#include <memory>
#include <mutex>
#include <string>

#include "framework/window.h"
#include "framework/window_options.h"
#include "framework/gtk/uncomposited_shape.h"

using GtkWidget = struct _GtkWidget;
using WebKitWebView = struct _WebKitWebView;
using WebKitUserContentManager = struct _WebKitUserContentManager;

namespace velloran::framework::gtk {

class GtkApp;

class GtkWebWindow final : public Window, public std::enable_shared_from_this<GtkWebWindow> {
 public:
  // On the main thread only.
  static std::shared_ptr<GtkWebWindow> create(GtkApp& app, const WindowOptions& options);
  ~GtkWebWindow() override;

  const std::string& label() const override { return label_; }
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

  // Signal handlers, on the main thread.
  bool close_requested();
  void destroyed();
  // Destroys the window without asking its close handler.
  void end();
  void script_message(const std::string& message, void* reply, void* context);
  void focus_changed();
  bool allows_microphone_capture() const { return microphone_capture_; }

 private:
  GtkWebWindow(GtkApp& app, std::string label) : app_(app), label_(std::move(label)) {}
  // Runs op on the main thread with the live window; "window destroyed" once it is gone.
  template <typename T, typename Op>
  WindowResult<T> with_window(Op op);
  WindowResult<> queue_script(std::string function_body, Json arguments);

  GtkApp& app_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool placed_by_program_ = false;
  // Centred or moved by the program; otherwise it goes to the work area's corner when shown.
  bool position_given_ = false;
  bool ignore_cursor_events_ = false;
  std::unique_ptr<UncompositedShape> shape_;
  bool microphone_capture_ = false;
  // What the top frame's bridge sends with every call.
  std::string bridge_token_;
  std::mutex handler_mutex_;
  WindowEventHandler handler_;
};

}  // namespace velloran::framework::gtk
