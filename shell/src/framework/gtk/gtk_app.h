#pragma once
// The application on GTK 3 and WebKitGTK: one X11 display, the pages on velloran://localhost/
// from the context's asset table, page calls through the router, the main loop on the thread
// that built it.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/app_context.h"
#include "framework/main_thread.h"
#include "framework/run_event.h"
#include "os/launcher.h"
#include "support/owned_threads.h"

using WebKitWebContext = struct _WebKitWebContext;

namespace velloran::framework::gtk {

class GtkTray;
class GtkWebWindow;
class ThemeNotices;

using SetupFn = std::function<Expected<void, std::string>(const AppHandle& app)>;
// Another start of the program: its arguments and working folder.
using SecondInstanceFn =
    std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;

// The folder for the tray's icon files, asked when a tray is made; the program says where.
using IconFolderFn = std::function<Expected<std::filesystem::path, std::string>()>;

class GtkApp final : public App, public std::enable_shared_from_this<GtkApp> {
 public:
  class Builder {
   public:
    Builder& plugin(std::shared_ptr<Plugin> plugin);
    Builder& invoke_handler(InvokeHandler handler);
    Builder& command(std::string name, CommandHandler handler);
    Builder& setup(SetupFn setup);
    Builder& second_instance(SecondInstanceFn callback);
    // Where pages open http, https, mailto and tel links.
    Builder& launcher(std::shared_ptr<os::Launcher> launcher);
    // The program's own arguments, for a restart.
    Builder& arguments(std::vector<std::string> args);
    // Without one, no tray can be made.
    Builder& tray_icon_folder(IconFolderFn folder);
    // Fails with "Velloran needs an X11 display" when there is none.
    Expected<std::shared_ptr<GtkApp>, std::string> build(AppContext context);

   private:
    std::vector<std::shared_ptr<Plugin>> plugins_;
    InvokeHandler invoke_handler_;
    std::vector<std::pair<std::string, CommandHandler>> commands_;
    SetupFn setup_;
    SecondInstanceFn second_instance_;
    std::shared_ptr<os::Launcher> launcher_;
    std::vector<std::string> arguments_;
    IconFolderFn tray_icon_folder_;
  };

  ~GtkApp() override;

  Expected<void, std::string> emit(std::string_view event, const Json& payload) override;
  Expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           const Json& payload) override;
  std::shared_ptr<Window> get_window(std::string_view label) const override;
  Expected<std::shared_ptr<Window>, std::string> create_window(const WindowOptions& options) override;
  Expected<std::shared_ptr<Tray>, std::string> create_tray(TrayOptions options) override;
  std::shared_ptr<Tray> get_tray(std::string_view id) const override;
  Expected<void, std::string> run_on_main(std::function<void()> fn) override;
  void spawn(std::function<void()> task) override;
  void request_exit(int code) override;
  Expected<void, std::string> request_restart() override;
  const PackageInfo& package_info() const override { return context_.package_info; }
  Expected<Image, std::string> decode_icon(std::span<const std::uint8_t> bytes) const override;
  std::optional<bool> desktop_prefers_dark() const override;
  bool follow_theme_changes(const std::filesystem::path& settings_file, std::function<void()> changed) override;

  // Creates the configured windows, runs setup, then the loop until the final exit; the
  // exit code. A failed setup writes "Failed to setup app: {}" and gives 1. Either way the
  // tasks are asked to stop once the loop is over and waited for a bounded time: a task still
  // busy then (a download in the network library) ends with the process.
  int run_loop(const RunEventHandler& handler);
  // run_loop, then ends the process at once (no static destructors), or starts the program
  // anew after a restart. SIGTERM, SIGINT and SIGHUP end the loop with 0.
  [[noreturn]] void run(const RunEventHandler& handler);

  // A plug-in or command handler that needs the app itself; before run only.
  void add_plugin(std::shared_ptr<Plugin> plugin) { router_.add_plugin(std::move(plugin)); }
  void set_invoke_handler(InvokeHandler handler) { router_.set_invoke_handler(std::move(handler)); }

  // Runs a second instance's request on the main thread.
  void deliver_second_instance(std::vector<std::string> args, std::string cwd);
  // Called right before the process is replaced by its restart (to free the instance lock).
  void on_before_restart(std::function<void()> fn) { before_restart_ = std::move(fn); }

  // Runs fn on the main thread and waits for its result.
  template <typename F>
  auto on_main(F&& fn) -> decltype(fn());

  // For the windows.
  const AppContext& context() const { return context_; }
  const CommandRouter& router() const { return router_; }
  EventHub& event_hub() override { return hub_; }
  os::Launcher* launcher() const { return launcher_.get(); }
  WebKitWebContext* web_context() const { return web_context_; }
  // Started for a WebDriver: page views are created for it.
  bool controlled_by_automation() const { return automation_; }
  void window_destroyed(const std::string& label);

 private:
  GtkApp(AppContext context, CommandRouter router, SetupFn setup, SecondInstanceFn second_instance,
         std::shared_ptr<os::Launcher> launcher, std::vector<std::string> arguments);
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  void finish_loop(int code);
  void ask_to_exit(std::optional<int> code);
  // The final exit: the tasks are asked to stop, the exit handler runs, then the tasks are waited for.
  void run_exit(const RunEventHandler& handler, int code);
  void end_tasks();

  AppContext context_;
  CommandRouter router_;
  EventHub hub_;
  SetupFn setup_;
  SecondInstanceFn second_instance_;
  std::shared_ptr<os::Launcher> launcher_;
  std::vector<std::string> arguments_;
  IconFolderFn tray_icon_folder_;
  std::string executable_;
  std::thread::id main_thread_;
  // For the checks of main-thread work (framework/main_thread.h).
  MainThreadMark main_thread_mark_;
  WebKitWebContext* web_context_ = nullptr;
  bool automation_ = false;
  const RunEventHandler* run_event_handler_ = nullptr;
  std::function<void()> before_restart_;
  // From the start, so the first windows already see the desktop's colour scheme.
  std::unique_ptr<ThemeNotices> theme_notices_;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<GtkWebWindow>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<GtkTray>, std::less<>> trays_;
  std::optional<int> exit_code_;
  bool restart_ = false;
  bool loop_running_ = false;

  // What spawn starts: the page commands that do not run on the main thread (those that reach
  // the coordinator one after another, in the order of the calls), the model download, the
  // update check, the tray's settings opening once the hotkey is ready, and the theme watcher
  // where the desktop gives no theme notices. At the exit they are asked to stop (task_stop) and
  // waited for at most kTaskEndLimit. Last, so the tasks are joined before anything they use goes.
  support::OwnedThreads tasks_;
};

}  // namespace velloran::framework::gtk

#include "framework/gtk/gtk_app_inl.h"
#include "support/expected.h"
