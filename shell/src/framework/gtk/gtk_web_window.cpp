#include "framework/gtk/gtk_web_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <optional>

#include "framework/answer_envelope.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/log_targets.h"
#include "framework/gtk/page_bridge.h"
#include "framework/gtk/web_sandbox.h"
#include "framework/gtk/window_drag.h"
#include "framework/gtk/work_area.h"
#include "framework/permission_decision.h"
#include "framework/window_focus.h"
#include "support/expected.h"
#include "support/log.h"

namespace velloran::framework::gtk {
namespace {

constexpr std::string_view kLogTarget = kGtkLogTarget;
constexpr std::string_view kOrigin = "velloran://localhost/";

std::string page_uri(std::string_view url) {
  while (url.starts_with('/')) url.remove_prefix(1);
  return std::string(kOrigin) + std::string(url);
}

bool opens_outside(std::string_view uri) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (uri.starts_with(scheme)) return true;
  }
  return false;
}

std::string_view request_uri(WebKitPolicyDecision* decision) {
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    if (request_uri(decision).starts_with(kOrigin)) return FALSE;
    log::warn(kLogTarget, "Refused navigation away from the application's pages");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    std::string uri(request_uri(decision));
    webkit_policy_decision_ignore(decision);
    if (opens_outside(uri) && app->launcher()) {
      if (auto opened = app->launcher()->spawn_detached("xdg-open", {uri}); !opened) {
        log::warn(kLogTarget, "Failed to open link: {}", opened.error());
      }
    }
    return TRUE;
  }
  return FALSE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  return static_cast<GtkWebWindow*>(data)->close_requested() ? FALSE : TRUE;
}

// GTK's own centring picks the middle monitor of the list; ours is the primary one.
void centre_on_primary_monitor(GtkWindow* window, int width, int height) {
  if (auto area = primary_work_area(GTK_WIDGET(window)))
    gtk_window_move(window, area->x + (area->width - width) / 2, area->y + (area->height - height) / 2);
}

// A window placed by nobody lands at the screen's corner, over a top panel; an unplaced window
// of a managed desktop goes to the work area's corner instead.
void move_to_work_area_corner(GtkWindow* window) {
  if (auto area = primary_work_area(GTK_WIDGET(window))) gtk_window_move(window, area->x, area->y);
}

// A page whose web process ended stays frozen until it is loaded again. An end the program asked
// for (a window going) is none of that.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  log::warn(kLogTarget, "The web process of the {} page {}; loading the page again",
            static_cast<GtkWebWindow*>(data)->label(),
            reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "ended");
  webkit_web_view_reload(view);
}

void on_destroy(GtkWidget*, gpointer data) { static_cast<GtkWebWindow*>(data)->destroyed(); }

// A driver closing a page's window ends it, as a browser's window ends: a page that only hides
// on a user's close would stay behind, and ending the session would fail on it.
void on_automation_close(WebKitWebView*, gpointer data) { static_cast<GtkWebWindow*>(data)->end(); }

void on_active_changed(GObject*, GParamSpec*, gpointer data) { static_cast<GtkWebWindow*>(data)->focus_changed(); }

PermissionKind permission_kind(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    return capture_kind(webkit_user_media_permission_is_for_audio_device(media),
                        webkit_user_media_permission_is_for_video_device(media),
                        webkit_user_media_permission_is_for_display_device(media));
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::DeviceInfo;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
  return PermissionKind::Other;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  const auto* window = static_cast<GtkWebWindow*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  if (window->allows_microphone_capture() && allows_permission(permission_kind(request), uri ? uri : "", kOrigin)) {
    webkit_permission_request_allow(request);
  } else {
    log::info(kLogTarget, "Refused a permission request of the {} page", window->label());
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  static_cast<GtkWebWindow*>(data)->script_message(message, reply, context);
  return TRUE;
}

// The reply to a page's call; only ever touched on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), context(c) {}
  PendingReply(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  void send(const Answer& answer) const {
    JSCValue* value = jsc_value_new_string(context, answer_envelope(answer).c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

}  // namespace

template <typename T, typename Op>
WindowResult<T> GtkWebWindow::with_window(Op op) {
  return app_.on_main([&]() -> WindowResult<T> {
    if (!window_) return std::unexpected(std::string("window destroyed"));
    if constexpr (std::is_void_v<T>) {
      op();
      return {};
    } else {
      return op();
    }
  });
}

std::shared_ptr<GtkWebWindow> GtkWebWindow::create(GtkApp& app, const WindowOptions& options) {
  std::shared_ptr<GtkWebWindow> self(new GtkWebWindow(app, options.label));
  // A window the program places is no window manager's: override-redirect, so none moves,
  // frames, lists or focuses it.
  GtkWidget* window = gtk_window_new(options.placed_by_program ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window);
  if (options.placed_by_program) gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  self->placed_by_program_ = options.placed_by_program;
  gtk_window_set_title(w, options.title.c_str());
  gtk_window_set_default_size(w, static_cast<int>(std::lround(options.inner_size.width)),
                              static_cast<int>(std::lround(options.inner_size.height)));
  gtk_window_set_resizable(w, options.resizable);
  gtk_window_set_decorated(w, options.decorations);
  gtk_window_set_keep_above(w, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(w, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, options.skip_taskbar);
  gtk_window_set_focus_on_map(w, options.focused);
  gtk_window_set_deletable(w, options.closable);
  if (options.centered) {
    centre_on_primary_monitor(w, static_cast<int>(std::lround(options.inner_size.width)),
                              static_cast<int>(std::lround(options.inner_size.height)));
    self->position_given_ = true;
  }
  if (options.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
      gtk_widget_set_visual(window, visual);
    }
    gtk_widget_set_app_paintable(window, TRUE);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "velloran", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::velloran", G_CALLBACK(on_script_message),
                   self.get());
  self->bridge_token_ = fresh_bridge_token();
  std::string bridge = page_bridge_script(options.label, self->bridge_token_);
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                            "user-content-manager", manager, "is-controlled-by-automation",
                                            app.controlled_by_automation(), nullptr));
  g_object_unref(manager);
  if (!options.drawn_with_gl) draw_without_gl_when_sandboxed(view);
  if (options.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), self.get());
  self->microphone_capture_ = options.microphone_capture;
  if (options.microphone_capture) webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(view), TRUE);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), self.get());
  if (app.controlled_by_automation()) g_signal_connect(view, "close", G_CALLBACK(on_automation_close), self.get());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // GTK sizes a window that cannot be resized by its content alone, ignoring the default size.
  if (!options.resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(std::lround(options.inner_size.width)),
                                static_cast<int>(std::lround(options.inner_size.height)));
  }
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), self.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), self.get());
  self->window_ = window;
  self->view_ = view;
  if (options.transparent) self->shape_ = std::make_unique<UncompositedShape>(window, view);

  const Image& icon = options.icon ? *options.icon : app.context().default_window_icon;
  if (!icon.rgba.empty()) (void)self->set_icon(icon);
  webkit_web_view_load_uri(view, page_uri(options.url).c_str());
  gtk_widget_show(GTK_WIDGET(view));
  if (options.visible) gtk_widget_show(window);
  return self;
}

GtkWebWindow::~GtkWebWindow() = default;

bool GtkWebWindow::close_requested() {
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  WindowEventHandler handler;
  {
    std::lock_guard lock(handler_mutex_);
    handler = handler_;
  }
  if (handler) handler(event);
  return !event.close_prevented();
}

void GtkWebWindow::destroyed() {
  shape_.reset();
  if (view_) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  }
  window_ = nullptr;
  view_ = nullptr;
  WindowEvent event(WindowEvent::Kind::Destroyed);
  WindowEventHandler handler;
  {
    std::lock_guard lock(handler_mutex_);
    handler = handler_;
  }
  if (handler) handler(event);
  // Last: the app drops its share of this window.
  app_.window_destroyed(label_);
}

void GtkWebWindow::script_message(const std::string& message, void* raw_reply, void* raw_context) {
  auto pending = std::make_shared<PendingReply>(static_cast<WebKitScriptMessageReply*>(raw_reply),
                                                static_cast<JSCContext*>(raw_context));
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  Json parsed = Json::parse(message, nullptr, false);
  // Only the top frame's bridge knows the token; a frame (about:blank, srcdoc, same origin or
  // not) that posts to the handler itself gets no command.
  const bool from_bridge = parsed.is_object() && parsed.contains("token") && parsed["token"].is_string() &&
                           parsed["token"].get<std::string>() == bridge_token_;
  if (!uri || !std::string_view(uri).starts_with(kOrigin) || !from_bridge || !parsed.contains("cmd") ||
      !parsed["cmd"].is_string()) {
    pending->send(std::unexpected(std::string("invalid call")));
    return;
  }
  std::string command = parsed["cmd"].get<std::string>();
  Json args = parsed.value("args", Json::object());
  if (!args.is_object()) args = Json::object();
  GtkApp* app = &app_;
  Invocation call{
      .command = command,
      .args = std::move(args),
      .raw_payload = std::nullopt,
      .window_label = label_,
      .window = shared_from_this(),
      .responder = Responder(command,
                             [app, pending](Answer answer) mutable {
                               (void)app->run_on_main([pending = std::move(pending), answer = std::move(answer)] {
                                 pending->send(answer);
                               });
                             }),
  };
  app_.router().route(std::move(call));
}

WindowResult<> GtkWebWindow::show() {
  return with_window<void>([&] {
    // Read at each show: panels come and go while the program runs.
    if (placed_by_program_ && !position_given_ && !gtk_widget_get_visible(window_))
      move_to_work_area_corner(GTK_WINDOW(window_));
    gtk_widget_show(window_);
    // Nothing else keeps it above windows raised since it was last shown.
    if (placed_by_program_) gdk_window_raise(gtk_widget_get_window(window_));
    if (shape_) shape_->refresh();
    if (ignore_cursor_events_) {
      cairo_region_t* none = cairo_region_create();
      gtk_widget_input_shape_combine_region(window_, none);
      cairo_region_destroy(none);
    }
  });
}
WindowResult<> GtkWebWindow::hide() { return with_window<void>([&] { gtk_widget_hide(window_); }); }
WindowResult<> GtkWebWindow::close() {
  return with_window<void>([&] {
    if (close_requested()) gtk_widget_destroy(window_);
  });
}
void GtkWebWindow::end() {
  if (window_) gtk_widget_destroy(window_);
}
WindowResult<> GtkWebWindow::minimize() { return with_window<void>([&] { gtk_window_iconify(GTK_WINDOW(window_)); }); }
WindowResult<> GtkWebWindow::unminimize() {
  return with_window<void>([&] { gtk_window_deiconify(GTK_WINDOW(window_)); });
}
WindowResult<> GtkWebWindow::toggle_maximize() {
  return with_window<void>([&] {
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
      gtk_window_unmaximize(GTK_WINDOW(window_));
    } else {
      gtk_window_maximize(GTK_WINDOW(window_));
    }
  });
}
WindowResult<> GtkWebWindow::center() {
  return with_window<void>([&] {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    centre_on_primary_monitor(GTK_WINDOW(window_), width, height);
    position_given_ = true;
  });
}
WindowResult<> GtkWebWindow::set_focus() { return with_window<void>([&] { gtk_window_present(GTK_WINDOW(window_)); }); }
WindowResult<> GtkWebWindow::start_dragging() {
  auto started = with_window<bool>([&] { return begin_window_drag(window_); });
  if (!started) return forward_error(started);
  if (!*started) return std::unexpected(std::string("the mouse button is no longer down"));
  return {};
}
WindowResult<> GtkWebWindow::set_resizable(bool resizable) {
  return with_window<void>([&] { gtk_window_set_resizable(GTK_WINDOW(window_), resizable); });
}
// GTK 3 has no separate maximize switch; undecorated windows offer no maximize control anyway.
WindowResult<> GtkWebWindow::set_maximizable(bool) { return with_window<void>([] {}); }
WindowResult<> GtkWebWindow::set_always_on_top(bool on_top) {
  return with_window<void>([&] { gtk_window_set_keep_above(GTK_WINDOW(window_), on_top); });
}
WindowResult<> GtkWebWindow::set_skip_taskbar(bool skip) {
  return with_window<void>([&] {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), skip);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), skip);
  });
}
WindowResult<> GtkWebWindow::set_ignore_cursor_events(bool ignore) {
  return with_window<void>([&] {
    ignore_cursor_events_ = ignore;
    cairo_region_t* none = ignore ? cairo_region_create() : nullptr;
    gtk_widget_input_shape_combine_region(window_, none);
    if (none) cairo_region_destroy(none);
  });
}
WindowResult<> GtkWebWindow::set_size(PhysicalSize size) {
  return with_window<void>([&] {
    int scale = gtk_widget_get_scale_factor(window_);
    const int width = std::max<int>(1, static_cast<int>(size.width) / scale);
    const int height = std::max<int>(1, static_cast<int>(size.height) / scale);
    if (!gtk_window_get_resizable(GTK_WINDOW(window_))) gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
  });
}
WindowResult<> GtkWebWindow::set_position(PhysicalPosition position) {
  return with_window<void>([&] {
    int scale = gtk_widget_get_scale_factor(window_);
    gtk_window_move(GTK_WINDOW(window_), position.x / scale, position.y / scale);
    position_given_ = true;
  });
}
WindowResult<> GtkWebWindow::set_icon(const Image& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return std::unexpected(std::string("invalid icon image"));
  }
  return with_window<void>([&] {
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  });
}
WindowResult<PhysicalSize> GtkWebWindow::inner_size() {
  return with_window<PhysicalSize>([&] {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    auto scale = static_cast<std::uint32_t>(gtk_widget_get_scale_factor(window_));
    return PhysicalSize{static_cast<std::uint32_t>(width) * scale, static_cast<std::uint32_t>(height) * scale};
  });
}
WindowResult<PhysicalPosition> GtkWebWindow::outer_position() {
  return with_window<PhysicalPosition>([&] {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    int scale = gtk_widget_get_scale_factor(window_);
    return PhysicalPosition{x * scale, y * scale};
  });
}
WindowResult<double> GtkWebWindow::scale_factor() {
  return with_window<double>([&] { return static_cast<double>(gtk_widget_get_scale_factor(window_)); });
}
WindowResult<bool> GtkWebWindow::is_visible() {
  return with_window<bool>([&] { return static_cast<bool>(gtk_widget_get_visible(window_)); });
}
WindowResult<bool> GtkWebWindow::is_focused() {
  return with_window<bool>([&] { return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(window_))); });
}
void GtkWebWindow::focus_changed() {
  if (window_) tell_focus_changed(app_, label_, gtk_window_is_active(GTK_WINDOW(window_)));
}
WindowResult<std::string> GtkWebWindow::title() {
  return with_window<std::string>([&] {
    const char* title = gtk_window_get_title(GTK_WINDOW(window_));
    return std::string(title ? title : "");
  });
}

WindowResult<> GtkWebWindow::eval(std::string script) {
  std::weak_ptr<GtkWebWindow> weak = weak_from_this();
  return app_.run_on_main([weak, script = std::move(script)] {
    auto self = weak.lock();
    if (!self || !self->view_) return;
    webkit_web_view_evaluate_javascript(self->view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  });
}

WindowResult<> GtkWebWindow::queue_script(std::string function_body, Json arguments) {
  std::weak_ptr<GtkWebWindow> weak = weak_from_this();
  return app_.run_on_main([weak, body = std::move(function_body), arguments = std::move(arguments)] {
    auto self = weak.lock();
    if (!self || !self->view_) return;
    // Values reach the page as arguments, never as script text.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [key, value] : arguments.items()) {
      GVariant* v = value.is_number_unsigned() ? g_variant_new_uint32(value.get<std::uint32_t>())
                                               : g_variant_new_string(value.get<std::string>().c_str());
      g_variant_builder_add(&builder, "{sv}", key.c_str(), v);
    }
    webkit_web_view_call_async_javascript_function(self->view_, body.c_str(), -1, g_variant_builder_end(&builder),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

WindowResult<> GtkWebWindow::send_channel(std::uint32_t channel_id, Json payload) {
  return queue_script("window.__VELLORAN__.__deliver(id, JSON.parse(payload));",
                      Json{{"id", channel_id}, {"payload", page_json_text(payload)}});
}

void GtkWebWindow::on_event(WindowEventHandler handler) {
  std::lock_guard lock(handler_mutex_);
  handler_ = std::move(handler);
}

}  // namespace velloran::framework::gtk
