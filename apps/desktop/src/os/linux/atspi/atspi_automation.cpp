#include "os/linux/atspi/atspi_automation.h"

#include <atspi/atspi.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace velloran::os::linux_os {

class AtspiAutomation::Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  // Runs the call on the worker and waits for its answer.
  template <typename F>
  auto run(F&& call) -> decltype(call()) {
    std::packaged_task<decltype(call())()> task(std::forward<F>(call));
    auto answer = task.get_future();
    {
      std::lock_guard lock(mutex_);
      tasks_.emplace_back([&task] { task(); });
    }
    wake_.notify_one();
    return answer.get();
  }

  // The library's start, once; its answer is kept.
  std::expected<void, std::string> ensure_initialized() {
    return run([this]() -> std::expected<void, std::string> {
      if (!init_result_) {
        int code = atspi_init();
        // 1: already initialized in this process.
        init_result_ = code == 0 || code == 1 ? std::expected<void, std::string>{}
                                              : std::unexpected("the accessibility library did not start (code " +
                                                                std::to_string(code) + ")");
      }
      return *init_result_;
    });
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::optional<std::expected<void, std::string>> init_result_;
  std::thread thread_;
};

namespace {

std::string error_text(GError* error, const char* otherwise) {
  std::string text = error && error->message ? error->message : otherwise;
  if (error) g_error_free(error);
  return text;
}

struct ObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, ObjectUnref>;

class AtspiSession final : public AutomationSession {
 public:
  explicit AtspiSession(std::shared_ptr<AtspiAutomation::Worker> worker) : worker_(std::move(worker)) {}
  ~AtspiSession() override {
    worker_->run([this] { elements_.clear(); });
  }

  std::expected<AutomationElement, std::string> root() override {
    return worker_->run([this]() -> std::expected<AutomationElement, std::string> {
      AtspiAccessible* desktop = atspi_get_desktop(0);
      if (!desktop) return std::unexpected(std::string("no accessible desktop"));
      return keep(desktop);
    });
  }

  std::expected<std::optional<AutomationElement>, std::string> process_window(AutomationElement root,
                                                                              std::uint32_t process_id) override {
    return worker_->run([&]() -> std::expected<std::optional<AutomationElement>, std::string> {
      AtspiAccessible* desktop = element(root);
      if (!desktop) return std::unexpected(std::string("unknown element"));
      GError* error = nullptr;
      int apps = atspi_accessible_get_child_count(desktop, &error);
      if (error) return std::unexpected(error_text(error, "cannot count applications"));
      for (int i = 0; i < apps; ++i) {
        GPtr<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop, i, nullptr));
        if (!app || atspi_accessible_get_process_id(app.get(), nullptr) != process_id) continue;
        return active_or_first_frame(app.get());
      }
      return std::nullopt;
    });
  }

  std::expected<std::optional<AutomationElement>, std::string> first_edit(AutomationElement within) override {
    return worker_->run([&]() -> std::expected<std::optional<AutomationElement>, std::string> {
      AtspiAccessible* start = element(within);
      if (!start) return std::unexpected(std::string("unknown element"));
      return first_entry_below(start);
    });
  }

  std::expected<AutomationValue, std::string> value(AutomationElement id) override {
    return worker_->run([&]() -> std::expected<AutomationValue, std::string> {
      AtspiAccessible* accessible = element(id);
      if (!accessible) return std::unexpected(std::string("unknown element"));
      GPtr<AtspiText> text(atspi_accessible_get_text_iface(accessible));
      if (!text) return AutomationValue{NotText{"not a string"}};
      GError* error = nullptr;
      gchar* content = atspi_text_get_text(text.get(), 0, -1, &error);
      if (error) return std::unexpected(error_text(error, "cannot read the text"));
      std::string result = content ? content : "";
      g_free(content);
      return AutomationValue{std::move(result)};
    });
  }

 private:
  AutomationElement keep(AtspiAccessible* accessible) {
    AutomationElement id = next_id_++;
    elements_.emplace(id, GPtr<AtspiAccessible>(accessible));
    return id;
  }
  AtspiAccessible* element(AutomationElement id) {
    auto it = elements_.find(id);
    return it == elements_.end() ? nullptr : it->second.get();
  }

  std::optional<AutomationElement> active_or_first_frame(AtspiAccessible* app) {
    std::optional<AutomationElement> first;
    int windows = atspi_accessible_get_child_count(app, nullptr);
    for (int i = 0; i < windows; ++i) {
      GPtr<AtspiAccessible> window(atspi_accessible_get_child_at_index(app, i, nullptr));
      if (!window || atspi_accessible_get_role(window.get(), nullptr) != ATSPI_ROLE_FRAME) continue;
      GPtr<AtspiStateSet> states(atspi_accessible_get_state_set(window.get()));
      bool active = states && atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE);
      if (active) {
        if (first) elements_.erase(*first);
        return keep(window.release());
      }
      if (!first) first = keep(window.release());
    }
    return first;
  }

  std::optional<AutomationElement> first_entry_below(AtspiAccessible* parent) {
    int children = atspi_accessible_get_child_count(parent, nullptr);
    for (int i = 0; i < children; ++i) {
      GPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(parent, i, nullptr));
      if (!child) continue;
      if (atspi_accessible_get_role(child.get(), nullptr) == ATSPI_ROLE_ENTRY) return keep(child.release());
      if (auto below = first_entry_below(child.get())) return below;
    }
    return std::nullopt;
  }

  std::shared_ptr<AtspiAutomation::Worker> worker_;
  std::map<AutomationElement, GPtr<AtspiAccessible>> elements_;
  AutomationElement next_id_ = 1;
};

}  // namespace

AtspiAutomation::AtspiAutomation() = default;
AtspiAutomation::~AtspiAutomation() = default;

std::expected<void, std::string> AtspiAutomation::initialize_thread() {
  // The calls run on our worker, whatever thread asks.
  return {};
}

std::expected<std::unique_ptr<AutomationSession>, std::string> AtspiAutomation::connect() {
  // Started on first use: most sessions never read an address.
  {
    std::lock_guard lock(start_mutex_);
    if (!worker_) worker_ = std::make_shared<Worker>();
  }
  if (auto ready = worker_->ensure_initialized(); !ready) return std::unexpected(ready.error());
  return std::make_unique<AtspiSession>(worker_);
}

}  // namespace velloran::os::linux_os
