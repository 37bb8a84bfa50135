#include "os/linux/atspi/atspi_automation.h"

#include <atspi/atspi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "support/channel.h"

namespace velloran::os::linux_os {

namespace {

using Clock = std::chrono::steady_clock;

// Each call into an application waits this long for its answer, even while the application
// is new (the library would otherwise give a starting application the bus's 25 seconds).
constexpr int kCallTimeoutMs = 800;
constexpr std::string_view kTooLate = "the accessibility call did not finish in time";

}  // namespace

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

  // Queues the task and returns; it runs, and is destroyed, on the worker.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

  // Runs the call on the worker and waits for its answer until the deadline. A call given up
  // on is dropped if it has not started; one under way ends by the library's call timeout.
  template <typename T>
  Expected<T, std::string> run_until(Clock::time_point deadline, std::function<Expected<T, std::string>()> call) {
    auto [reply, answer] = support::OneShot<Expected<T, std::string>>::create();
    auto sender = std::make_shared<decltype(reply)>(std::move(reply));
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    post([call = std::move(call), sender, abandoned, deadline] {
      if (abandoned->load() || Clock::now() >= deadline) return;
      (void)std::move(*sender).send(call());
    });
    auto result = answer.recv_timeout(deadline - Clock::now());
    if (!result) {
      abandoned->store(true);
      return std::unexpected(std::string(kTooLate));
    }
    return std::move(*result);
  }

  // The library's start, once; its answer is kept.
  Expected<void, std::string> ensure_initialized(Clock::time_point deadline) {
    return run_until<void>(deadline, [this]() -> Expected<void, std::string> {
      if (!init_result_) {
        int code = atspi_init();
        // 1: already initialized in this process.
        init_result_ = code == 0 || code == 1 ? Expected<void, std::string>{}
                                              : std::unexpected("the accessibility library did not start (code " +
                                                                std::to_string(code) + ")");
        if (*init_result_) atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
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
      task = nullptr;  // what it holds goes here, on the library's thread
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  // Only touched on the worker.
  std::optional<Expected<void, std::string>> init_result_;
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

// The elements a session found. Held by the session and by its calls under way, and always
// let go of on the worker, since releasing them calls into the library.
class FoundElements {
 public:
  AutomationElement keep(AtspiAccessible* accessible) {
    AutomationElement id = next_id_++;
    elements_.emplace(id, GPtr<AtspiAccessible>(accessible));
    return id;
  }
  AtspiAccessible* find(AutomationElement id) {
    auto it = elements_.find(id);
    return it == elements_.end() ? nullptr : it->second.get();
  }
  void drop(AutomationElement id) { elements_.erase(id); }

 private:
  std::map<AutomationElement, GPtr<AtspiAccessible>> elements_;
  AutomationElement next_id_ = 1;
};

// A walk over an application's tree stops at the deadline: each step may cost a call timeout.
bool deadline_passed(Clock::time_point deadline) { return Clock::now() >= deadline; }

std::optional<AutomationElement> active_or_first_frame(FoundElements& elements, AtspiAccessible* app,
                                                       Clock::time_point deadline) {
  std::optional<AutomationElement> first;
  int windows = atspi_accessible_get_child_count(app, nullptr);
  for (int i = 0; i < windows && !deadline_passed(deadline); ++i) {
    GPtr<AtspiAccessible> window(atspi_accessible_get_child_at_index(app, i, nullptr));
    if (!window || atspi_accessible_get_role(window.get(), nullptr) != ATSPI_ROLE_FRAME) continue;
    GPtr<AtspiStateSet> states(atspi_accessible_get_state_set(window.get()));
    bool active = states && atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE);
    if (active) {
      if (first) elements.drop(*first);
      return elements.keep(window.release());
    }
    if (!first) first = elements.keep(window.release());
  }
  return first;
}

std::optional<AutomationElement> first_entry_below(FoundElements& elements, AtspiAccessible* parent,
                                                   Clock::time_point deadline) {
  int children = atspi_accessible_get_child_count(parent, nullptr);
  for (int i = 0; i < children && !deadline_passed(deadline); ++i) {
    GPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(parent, i, nullptr));
    if (!child) continue;
    if (atspi_accessible_get_role(child.get(), nullptr) == ATSPI_ROLE_ENTRY) return elements.keep(child.release());
    if (auto below = first_entry_below(elements, child.get(), deadline)) return below;
  }
  return std::nullopt;
}

class AtspiSession final : public AutomationSession {
 public:
  AtspiSession(std::shared_ptr<AtspiAutomation::Worker> worker, Clock::time_point deadline)
      : worker_(std::move(worker)), deadline_(deadline), elements_(std::make_shared<FoundElements>()) {}
  ~AtspiSession() override {
    // Not waited for: a call still under way keeps the worker, and this thread has nothing left to do.
    worker_->post([elements = std::move(elements_)]() mutable { elements.reset(); });
  }

  Expected<AutomationElement, std::string> root() override {
    return worker_->run_until<AutomationElement>(
        deadline_, [elements = elements_]() -> Expected<AutomationElement, std::string> {
          AtspiAccessible* desktop = atspi_get_desktop(0);
          if (!desktop) return std::unexpected(std::string("no accessible desktop"));
          return elements->keep(desktop);
        });
  }

  Expected<std::optional<AutomationElement>, std::string> process_window(AutomationElement root,
                                                                              std::uint32_t process_id) override {
    return worker_->run_until<std::optional<AutomationElement>>(
        deadline_,
        [elements = elements_, root, process_id,
         deadline = deadline_]() -> Expected<std::optional<AutomationElement>, std::string> {
          AtspiAccessible* desktop = elements->find(root);
          if (!desktop) return std::unexpected(std::string("unknown element"));
          GError* error = nullptr;
          int apps = atspi_accessible_get_child_count(desktop, &error);
          if (error) return std::unexpected(error_text(error, "cannot count applications"));
          for (int i = 0; i < apps && !deadline_passed(deadline); ++i) {
            GPtr<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop, i, nullptr));
            if (!app || atspi_accessible_get_process_id(app.get(), nullptr) != process_id) continue;
            return active_or_first_frame(*elements, app.get(), deadline);
          }
          return std::nullopt;
        });
  }

  Expected<std::optional<AutomationElement>, std::string> first_edit(AutomationElement within) override {
    return worker_->run_until<std::optional<AutomationElement>>(
        deadline_,
        [elements = elements_, within,
         deadline = deadline_]() -> Expected<std::optional<AutomationElement>, std::string> {
          AtspiAccessible* start = elements->find(within);
          if (!start) return std::unexpected(std::string("unknown element"));
          return first_entry_below(*elements, start, deadline);
        });
  }

  Expected<AutomationValue, std::string> value(AutomationElement id) override {
    return worker_->run_until<AutomationValue>(
        deadline_, [elements = elements_, id]() -> Expected<AutomationValue, std::string> {
          AtspiAccessible* accessible = elements->find(id);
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
  std::shared_ptr<AtspiAutomation::Worker> worker_;
  Clock::time_point deadline_;
  std::shared_ptr<FoundElements> elements_;
};

}  // namespace

AtspiAutomation::AtspiAutomation() = default;
AtspiAutomation::~AtspiAutomation() = default;

Expected<void, std::string> AtspiAutomation::initialize_thread() {
  // The calls run on our worker, whatever thread asks.
  return {};
}

Expected<std::unique_ptr<AutomationSession>, std::string> AtspiAutomation::connect(
    std::chrono::steady_clock::time_point deadline) {
  // Started on first use: most sessions never read an address.
  {
    std::lock_guard lock(start_mutex_);
    if (!worker_) worker_ = std::make_shared<Worker>();
  }
  if (auto ready = worker_->ensure_initialized(deadline); !ready) return forward_error(ready);
  return std::make_unique<AtspiSession>(worker_, deadline);
}

}  // namespace velloran::os::linux_os
