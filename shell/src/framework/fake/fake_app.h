#pragma once
// The application for tests: windows that record what is done to them, a log of emissions, a
// main-thread queue the test drains, spawned tasks the test runs, and page calls through the
// real router with the grants it is given and the event and window plug-ins. Emission,
// queueing, window and tray creation and icon decoding fail on request ("emit", "run_on_main",
// "create_window", "create_tray", "decode_icon").

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/app_context.h"
#include "framework/fake/fake_tray.h"
#include "framework/fake/fake_window.h"
#include "framework/fake/scripted_failures.h"
#include "framework/main_thread.h"
#include "framework/permission_grants.h"
#include "framework/run_event.h"
#include "support/expected.h"

namespace velloran::framework {

struct Emission {
  // Null for an emission to every page.
  std::optional<std::string> target;
  std::string event;
  Json payload;
  // The thread that emitted it.
  std::thread::id thread;
};

// A page call's answer, which may come after the call returned (a spawned task answers).
class FakeCall {
 public:
  bool answered() const;
  // The answer; an error "no answer yet" while there is none.
  Answer answer() const;

 private:
  friend class FakeApp;
  struct Box {
    mutable std::mutex mutex;
    std::optional<Answer> answer;
  };
  std::shared_ptr<Box> box_ = std::make_shared<Box>();
};

class FakeApp : public App {
 public:
  // The application's identity and its pages' grants come from the application (the tests'
  // fixtures build it with this program's own).
  FakeApp(PackageInfo package, PermissionGrants grants);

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
  const PackageInfo& package_info() const override { return package_; }
  Expected<Image, std::string> decode_icon(std::span<const std::uint8_t> bytes) const override;
  std::optional<bool> desktop_prefers_dark() const override;
  // Follows only while theme notices are given (none are, until a test says so).
  bool follow_theme_changes(const std::filesystem::path& settings_file, std::function<void()> changed) override;

  // The desktop's theme notices: whether there are any, the colour scheme it states, and one
  // notice delivered to the followers on the calling thread (the test's main thread).
  void give_theme_notices(bool given);
  void set_desktop_prefers_dark(std::optional<bool> dark);
  void notify_theme_change();
  // The settings files followed so far.
  std::vector<std::filesystem::path> followed_theme_files() const;

  CommandRouter& router() { return router_; }
  EventHub& event_hub() override { return hub_; }
  // A call from the page of the window `label` (which need not exist).
  FakeCall invoke(std::string command, Json args, std::string label);

  // The fake window of the label, null when there is none.
  std::shared_ptr<FakeWindow> window(std::string_view label) const;
  // The fake tray of the identifier, null when there is none.
  std::shared_ptr<FakeTray> tray(std::string_view id) const;
  std::vector<Emission> emissions() const;
  // Runs queued main-thread work, also work queued meanwhile, until none is left; how many ran.
  std::size_t run_pending();
  std::size_t pending() const;
  // Runs the spawned tasks on the calling thread, also tasks spawned meanwhile.
  std::size_t run_tasks();
  // The spawned tasks not yet run, in spawn order, for a test that runs only some of them
  // (one that never ends, among others).
  std::vector<std::function<void()>> take_tasks();
  // Requests task_stop(), as the end of the real application does.
  void stop_tasks() { request_task_stop(); }

  // The handler request_exit consults, as the running loop would.
  void set_run_event_handler(RunEventHandler handler);
  // The code of the final exit, once there was one.
  std::optional<int> exit_code() const;
  bool restart_requested() const;

  void fail(std::string_view operation, std::string message) { failures_.fail(operation, std::move(message)); }
  void clear_failure(std::string_view operation) { failures_.clear(operation); }

 private:
  Expected<void, std::string> record_emission(std::optional<std::string_view> target, std::string_view event,
                                                   const Json& payload);
  void finish(int code);

  // The thread that makes the app is the test's main thread: it drains the queue and calls.
  MainThreadMark main_thread_;
  PackageInfo package_;
  ScriptedFailures failures_;
  EventHub hub_;
  CommandRouter router_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::vector<std::shared_ptr<FakeTray>> trays_;
  std::vector<Emission> emissions_;
  std::deque<std::function<void()>> main_queue_;
  std::deque<std::function<void()>> tasks_;
  RunEventHandler run_event_handler_;
  std::optional<int> exit_code_;
  bool restart_requested_ = false;
  bool theme_notices_ = false;
  std::optional<bool> desktop_prefers_dark_;
  std::vector<std::filesystem::path> theme_files_;
  std::vector<std::function<void()>> theme_followers_;
};

}  // namespace velloran::framework
