#include "framework/fake/fake_app.h"

#include "framework/plugins/event_plugin.h"
#include "framework/plugins/window_plugin.h"
#include "framework/window_focus.h"

namespace velloran::framework {

bool FakeCall::answered() const {
  std::lock_guard lock(box_->mutex);
  return box_->answer.has_value();
}

Answer FakeCall::answer() const {
  std::lock_guard lock(box_->mutex);
  if (!box_->answer) return std::unexpected(std::string("no answer yet"));
  return *box_->answer;
}

FakeApp::FakeApp(PackageInfo package, PermissionGrants grants) : package_(std::move(package)) {
  router_.add_plugin(std::make_shared<EventPlugin>(*this, hub_));
  router_.add_plugin(std::make_shared<WindowPlugin>());
  router_.set_grants(std::move(grants));
}

Expected<void, std::string> FakeApp::record_emission(std::optional<std::string_view> target,
                                                          std::string_view event, const Json& payload) {
  if (auto failed = failures_.check("emit"); !failed) return failed;
  if (auto delivered = deliver_event(*this, hub_, event, payload, target); !delivered) return delivered;
  std::lock_guard lock(mutex_);
  emissions_.push_back({target ? std::optional<std::string>(*target) : std::nullopt, std::string(event), payload,
                        std::this_thread::get_id()});
  return {};
}

Expected<void, std::string> FakeApp::emit(std::string_view event, const Json& payload) {
  return record_emission(std::nullopt, event, payload);
}

Expected<void, std::string> FakeApp::emit_to(std::string_view label, std::string_view event,
                                                  const Json& payload) {
  return record_emission(label, event, payload);
}

std::shared_ptr<Window> FakeApp::get_window(std::string_view label) const { return window(label); }

std::shared_ptr<FakeWindow> FakeApp::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_) {
    if (w->label() == label && !w->closed()) return w;
  }
  return nullptr;
}

Expected<std::shared_ptr<Window>, std::string> FakeApp::create_window(const WindowOptions& options) {
  if (auto failed = failures_.check("create_window"); !failed) return forward_error(failed);
  if (window(options.label)) return std::unexpected("a window with label `" + options.label + "` already exists");
  auto created = std::make_shared<FakeWindow>(
      options, [this, label = options.label](bool focused) { tell_focus_changed(*this, label, focused); });
  std::lock_guard lock(mutex_);
  windows_.push_back(created);
  return created;
}

Expected<std::shared_ptr<Tray>, std::string> FakeApp::create_tray(TrayOptions options) {
  if (auto failed = failures_.check("create_tray"); !failed) return forward_error(failed);
  if (tray(options.id)) return std::unexpected("a tray with id `" + options.id + "` already exists");
  auto created = std::make_shared<FakeTray>(std::move(options));
  std::lock_guard lock(mutex_);
  trays_.push_back(created);
  return created;
}

std::shared_ptr<Tray> FakeApp::get_tray(std::string_view id) const { return tray(id); }

std::shared_ptr<FakeTray> FakeApp::tray(std::string_view id) const {
  std::lock_guard lock(mutex_);
  for (const auto& t : trays_) {
    if (t->id() == id) return t;
  }
  return nullptr;
}

Expected<void, std::string> FakeApp::run_on_main(std::function<void()> fn) {
  if (auto failed = failures_.check("run_on_main"); !failed) return failed;
  std::lock_guard lock(mutex_);
  main_queue_.push_back(std::move(fn));
  return {};
}

void FakeApp::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

namespace {
// Pops and runs until the queue stays empty; the work runs without the lock held.
std::size_t drain(std::mutex& mutex, std::deque<std::function<void()>>& queue) {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex);
      if (queue.empty()) return ran;
      next = std::move(queue.front());
      queue.pop_front();
    }
    next();
    ++ran;
  }
}
}  // namespace

std::size_t FakeApp::run_pending() { return drain(mutex_, main_queue_); }
std::size_t FakeApp::run_tasks() { return drain(mutex_, tasks_); }

std::vector<std::function<void()>> FakeApp::take_tasks() {
  std::lock_guard lock(mutex_);
  std::vector<std::function<void()>> taken(std::make_move_iterator(tasks_.begin()), std::make_move_iterator(tasks_.end()));
  tasks_.clear();
  return taken;
}

std::size_t FakeApp::pending() const {
  std::lock_guard lock(mutex_);
  return main_queue_.size();
}

void FakeApp::set_run_event_handler(RunEventHandler handler) { run_event_handler_ = std::move(handler); }

void FakeApp::request_exit(int code) {
  RunEvent request{ExitRequested(code)};
  if (run_event_handler_) run_event_handler_(*this, request);
  if (std::get<ExitRequested>(request).prevented()) return;
  finish(code);
}

Expected<void, std::string> FakeApp::request_restart() {
  if (auto failed = failures_.check("request_restart"); !failed) return failed;
  {
    std::lock_guard lock(mutex_);
    restart_requested_ = true;
  }
  finish(0);
  return {};
}

void FakeApp::finish(int code) {
  RunEvent exit{Exit{code}};
  if (run_event_handler_) run_event_handler_(*this, exit);
  std::lock_guard lock(mutex_);
  exit_code_ = code;
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

std::vector<Emission> FakeApp::emissions() const {
  std::lock_guard lock(mutex_);
  return emissions_;
}

bool FakeApp::restart_requested() const {
  std::lock_guard lock(mutex_);
  return restart_requested_;
}

std::optional<bool> FakeApp::desktop_prefers_dark() const {
  std::lock_guard lock(mutex_);
  return desktop_prefers_dark_;
}

bool FakeApp::follow_theme_changes(const std::filesystem::path& settings_file, std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  if (!theme_notices_) return false;
  theme_files_.push_back(settings_file);
  theme_followers_.push_back(std::move(changed));
  return true;
}

void FakeApp::give_theme_notices(bool given) {
  std::lock_guard lock(mutex_);
  theme_notices_ = given;
}

void FakeApp::set_desktop_prefers_dark(std::optional<bool> dark) {
  std::lock_guard lock(mutex_);
  desktop_prefers_dark_ = dark;
}

void FakeApp::notify_theme_change() {
  std::vector<std::function<void()>> followers;
  {
    std::lock_guard lock(mutex_);
    followers = theme_followers_;
  }
  for (const auto& follower : followers) follower();
}

std::vector<std::filesystem::path> FakeApp::followed_theme_files() const {
  std::lock_guard lock(mutex_);
  return theme_files_;
}

Expected<Image, std::string> FakeApp::decode_icon(std::span<const std::uint8_t> bytes) const {
  if (auto failed = failures_.check("decode_icon"); !failed) return forward_error(failed);
  if (bytes.empty()) return std::unexpected(std::string("empty icon data"));
  return Image{1, 1, {0, 0, 0, 0xff}};
}

FakeCall FakeApp::invoke(std::string command, Json args, std::string label) {
  FakeCall call;
  auto box = call.box_;
  std::string name = command;
  Invocation invocation{
      .command = std::move(command),
      .args = std::move(args),
      .raw_payload = std::nullopt,
      .window_label = label,
      .window = get_window(label),
      .responder = Responder(std::move(name),
                             [box](Answer answer) {
                               std::lock_guard lock(box->mutex);
                               box->answer = std::move(answer);
                             }),
  };
  router_.route(std::move(invocation));
  return call;
}

}  // namespace velloran::framework
