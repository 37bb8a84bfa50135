#include "framework/gtk/gtk_app.h"

#include <gtk/gtk.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "framework/gtk/automation.h"
#include "framework/gtk/gtk_tray.h"
#include "framework/gtk/log_targets.h"
#include "framework/ico_entries.h"
#include "framework/gtk/gtk_web_window.h"
#include "framework/gtk/lost_display.h"
#include "framework/gtk/theme_notices.h"
#include "framework/gtk/web_sandbox.h"
#include "framework/page_response.h"
#include "framework/plugins/event_plugin.h"
#include "framework/plugins/window_plugin.h"
#include "support/log.h"

namespace velloran::framework::gtk {
namespace {

constexpr std::string_view kLogTarget = kGtkLogTarget;
constexpr std::string_view kSchemeOrigin = "velloran://localhost";
// How long the final exit waits for the tasks after asking them to stop.
constexpr auto kTaskEndLimit = std::chrono::seconds(2);

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  PageResponse page;
  if (uri.starts_with(kSchemeOrigin) && uri.substr(kSchemeOrigin.size()).starts_with('/')) {
    page = serve_page(app->context(), uri.substr(kSchemeOrigin.size()), fresh_style_nonce());
  } else {
    page = {404, "text/plain", "Not Found",
            content_security_policy(app->context().config.content_security_policy, {}, fresh_style_nonce())};
  }
  GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, page.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", page.content_security_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean run_queued(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_queued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

std::string own_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace

GtkApp::Builder& GtkApp::Builder::plugin(std::shared_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
GtkApp::Builder& GtkApp::Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}
GtkApp::Builder& GtkApp::Builder::command(std::string name, CommandHandler handler) {
  commands_.emplace_back(std::move(name), std::move(handler));
  return *this;
}
GtkApp::Builder& GtkApp::Builder::setup(SetupFn setup) {
  setup_ = std::move(setup);
  return *this;
}
GtkApp::Builder& GtkApp::Builder::second_instance(SecondInstanceFn callback) {
  second_instance_ = std::move(callback);
  return *this;
}
GtkApp::Builder& GtkApp::Builder::launcher(std::shared_ptr<os::Launcher> launcher) {
  launcher_ = std::move(launcher);
  return *this;
}
GtkApp::Builder& GtkApp::Builder::arguments(std::vector<std::string> args) {
  arguments_ = std::move(args);
  return *this;
}
GtkApp::Builder& GtkApp::Builder::tray_icon_folder(IconFolderFn folder) {
  tray_icon_folder_ = std::move(folder);
  return *this;
}

Expected<std::shared_ptr<GtkApp>, std::string> GtkApp::Builder::build(AppContext context) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("Velloran needs an X11 display"));
  CommandRouter router;
  if (invoke_handler_) router.set_invoke_handler(invoke_handler_);
  for (auto& [name, handler] : commands_) router.add(name, handler);
  for (auto& plugin : plugins_) router.add_plugin(plugin);
  router.set_grants(context.grants);
  std::shared_ptr<GtkApp> app(new GtkApp(std::move(context), std::move(router), setup_, second_instance_, launcher_,
                                         arguments_));
  app->tray_icon_folder_ = tray_icon_folder_;
  // The core plug-ins need the app itself.
  app->router_.add_plugin(std::make_shared<EventPlugin>(*app, app->hub_));
  app->router_.add_plugin(std::make_shared<WindowPlugin>());
  return app;
}

GtkApp::GtkApp(AppContext context, CommandRouter router, SetupFn setup, SecondInstanceFn second_instance,
               std::shared_ptr<os::Launcher> launcher, std::vector<std::string> arguments)
    : context_(std::move(context)),
      router_(std::move(router)),
      setup_(std::move(setup)),
      second_instance_(std::move(second_instance)),
      launcher_(std::move(launcher)),
      arguments_(std::move(arguments)),
      executable_(own_executable()),
      main_thread_(std::this_thread::get_id()),
      theme_notices_(std::make_unique<ThemeNotices>()) {
  web_context_ = webkit_web_context_new();
  use_web_sandbox_where_supported(web_context_);
  webkit_web_context_register_uri_scheme(web_context_, "velloran", serve_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "velloran");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velloran");
  if (automation_requested(arguments_)) {
    automation_ = true;
    enable_automation(web_context_, context_.package_info.version);
  }
}

GtkApp::~GtkApp() {
  request_task_stop();
  tasks_.join();
  g_object_unref(web_context_);
}

Expected<void, std::string> GtkApp::emit(std::string_view event, const Json& payload) {
  return deliver_event(*this, hub_, event, payload, std::nullopt);
}

Expected<void, std::string> GtkApp::emit_to(std::string_view label, std::string_view event,
                                                 const Json& payload) {
  return deliver_event(*this, hub_, event, payload, label);
}

std::shared_ptr<Window> GtkApp::get_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

Expected<std::shared_ptr<Window>, std::string> GtkApp::create_window(const WindowOptions& options) {
  return on_main([&]() -> Expected<std::shared_ptr<Window>, std::string> {
    if (get_window(options.label)) {
      return std::unexpected("a window with label `" + options.label + "` already exists");
    }
    auto window = GtkWebWindow::create(*this, options);
    std::lock_guard lock(mutex_);
    windows_.emplace(options.label, window);
    return window;
  });
}

Expected<std::shared_ptr<Tray>, std::string> GtkApp::create_tray(TrayOptions options) {
  return on_main([&]() -> Expected<std::shared_ptr<Tray>, std::string> {
    if (get_tray(options.id)) return std::unexpected("a tray with id `" + options.id + "` already exists");
    if (!tray_icon_folder_) return std::unexpected(std::string("no folder for the tray's icon files was given"));
    auto folder = tray_icon_folder_();
    if (!folder) return forward_error(folder);
    std::string id = options.id;
    auto tray = GtkTray::create(*this, std::move(options), *folder);
    if (!tray) return forward_error(tray);
    std::lock_guard lock(mutex_);
    trays_.emplace(std::move(id), *tray);
    return *tray;
  });
}

std::optional<bool> GtkApp::desktop_prefers_dark() const { return theme_notices_->prefers_dark(); }

bool GtkApp::follow_theme_changes(const std::filesystem::path& settings_file, std::function<void()> changed) {
  return on_main([&] { return theme_notices_->follow(settings_file, std::move(changed)); });
}

std::shared_ptr<Tray> GtkApp::get_tray(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto found = trays_.find(id);
  return found == trays_.end() ? nullptr : found->second;
}

Expected<void, std::string> GtkApp::run_on_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, new std::function<void()>(std::move(fn)), free_queued);
  return {};
}

void GtkApp::spawn(std::function<void()> task) {
  // A page call's task that never runs still answers: its last responder goes.
  if (auto started = tasks_.start(std::move(task)); !started)
    log::error(kLogTarget, "Failed to start a task: {}", started.error());
}

void GtkApp::run_exit(const RunEventHandler& handler, int code) {
  // They wind down while the handler shuts the rest down.
  request_task_stop();
  RunEvent exit{Exit{code}};
  handler(*this, exit);
  end_tasks();
}

void GtkApp::end_tasks() {
  request_task_stop();
  if (!tasks_.wait_for(kTaskEndLimit))
    log::warn(kLogTarget, "{} tasks still running at the exit end with the process", tasks_.running());
}

void GtkApp::request_exit(int code) {
  std::weak_ptr<GtkApp> weak = weak_from_this();
  (void)run_on_main([weak, code] {
    if (auto self = weak.lock()) self->ask_to_exit(code);
  });
}

Expected<void, std::string> GtkApp::request_restart() {
  // Checked before anything ends: past the final exit no page is left to hear of a failure.
  if (executable_.empty()) return std::unexpected(std::string("the program's own path could not be read at start"));
  if (::access(executable_.c_str(), X_OK) != 0)
    return std::unexpected(fmt::format("{} cannot be started: {}", executable_, std::strerror(errno)));
  std::weak_ptr<GtkApp> weak = weak_from_this();
  return run_on_main([weak] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->mutex_);
      self->restart_ = true;
    }
    self->finish_loop(0);
  });
}

void GtkApp::ask_to_exit(std::optional<int> code) {
  RunEvent request{ExitRequested(code)};
  if (run_event_handler_) (*run_event_handler_)(*this, request);
  if (std::get<ExitRequested>(request).prevented()) return;
  finish_loop(code.value_or(0));
}

void GtkApp::finish_loop(int code) {
  std::lock_guard lock(mutex_);
  if (exit_code_) return;
  exit_code_ = code;
  if (loop_running_) gtk_main_quit();
}

void GtkApp::window_destroyed(const std::string& label) {
  hub_.forget_window(label);
  bool none_left = false;
  std::shared_ptr<GtkWebWindow> last_share;
  {
    std::lock_guard lock(mutex_);
    if (auto found = windows_.find(label); found != windows_.end()) {
      last_share = std::move(found->second);
      windows_.erase(found);
    }
    none_left = windows_.empty() && loop_running_;
  }
  if (none_left) ask_to_exit(std::nullopt);
  // The window may be destroyed from inside its own signal handler: keep it until that returns.
  if (last_share) (void)run_on_main([last_share] {});
}

void GtkApp::deliver_second_instance(std::vector<std::string> args, std::string cwd) {
  std::weak_ptr<GtkApp> weak = weak_from_this();
  (void)run_on_main([weak, args = std::move(args), cwd = std::move(cwd)]() mutable {
    auto self = weak.lock();
    if (self && self->second_instance_) self->second_instance_(self, std::move(args), std::move(cwd));
  });
}

Expected<Image, std::string> GtkApp::decode_icon(std::span<const std::uint8_t> bytes) const {
  if (auto png = largest_png_in_icon(bytes)) bytes = *png;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool loaded = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  loaded = gdk_pixbuf_loader_close(loader, loaded ? &error : nullptr) && loaded;
  std::string failure = error ? error->message : "unrecognised image data";
  if (error) g_error_free(error);
  GdkPixbuf* decoded = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!decoded) {
    g_object_unref(loader);
    return std::unexpected(failure);
  }
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  g_object_unref(loader);
  Image image{static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba)),
              static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba)), {}};
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  int stride = gdk_pixbuf_get_rowstride(rgba);
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const guint8* start = pixels + static_cast<std::size_t>(row) * stride;
    image.rgba.insert(image.rgba.end(), start, start + image.width * 4);
  }
  g_object_unref(rgba);
  return image;
}

int GtkApp::run_loop(const RunEventHandler& handler) {
  run_event_handler_ = &handler;
  auto end_on_signal = [](gpointer data) -> gboolean {
    static_cast<GtkApp*>(data)->finish_loop(0);
    return G_SOURCE_CONTINUE;
  };
  std::vector<guint> signal_sources;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) signal_sources.push_back(g_unix_signal_add(signal, end_on_signal, this));
  // The loop cannot go on without the display: the exit handler runs from there instead.
  LostDisplayGuard lost_display([this, &handler] { run_exit(handler, 0); });

  for (const auto& options : context_.config.windows) {
    if (auto created = create_window(options); !created) {
      log::error(kLogTarget, "Failed to create window {}: {}", options.label, created.error());
    }
  }
  if (setup_) {
    if (auto set_up = setup_(shared_from_this()); !set_up) {
      std::fprintf(stderr, "Failed to setup app: %s\n", set_up.error().c_str());
      log::error(kLogTarget, "Failed to setup app: {}", set_up.error());
      for (guint source : signal_sources) g_source_remove(source);
      end_tasks();
      run_event_handler_ = nullptr;
      return 1;
    }
  }
  bool already_done;
  {
    std::lock_guard lock(mutex_);
    already_done = exit_code_.has_value();
    loop_running_ = !already_done;
  }
  if (!already_done) gtk_main();
  int code;
  {
    std::lock_guard lock(mutex_);
    loop_running_ = false;
    code = exit_code_.value_or(0);
  }
  for (guint source : signal_sources) g_source_remove(source);
  run_exit(handler, code);
  run_event_handler_ = nullptr;
  return code;
}

void GtkApp::run(const RunEventHandler& handler) {
  int code = run_loop(handler);
  {
    // The process ends without running destructors: the trays remove their icon files now.
    std::lock_guard lock(mutex_);
    for (auto& [id, tray] : trays_) tray->remove_icon_file();
  }
  log::flush();
  bool restart;
  {
    std::lock_guard lock(mutex_);
    restart = restart_;
  }
  if (restart && !executable_.empty()) {
    if (before_restart_) before_restart_();
    std::vector<char*> argv;
    for (auto& arg : arguments_) argv.push_back(arg.data());
    if (argv.empty()) argv.push_back(executable_.data());
    argv.push_back(nullptr);
    execv(executable_.c_str(), argv.data());
    const int error = errno;
    std::fprintf(stderr, "Failed to restart %s: %s\n", executable_.c_str(), std::strerror(error));
    log::error(kLogTarget, "Failed to restart {}: {}", executable_, std::strerror(error));
    log::flush();
    code = 1;
  }
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace velloran::framework::gtk
