#include "os/sim/sim_keyboard_hook.h"

#include <algorithm>
#include <deque>
#include <thread>

namespace velloran::os::sim {

namespace {

// One event waiting for one procedure's answer.
struct Pending {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<HookVerdict> verdict;
  bool finished = false;   // answered, or dropped by a loop that ended
  bool abandoned = false;  // the injector stopped waiting
};

struct Delivery {
  std::shared_ptr<Pending> pending;
  KeyboardProcedure procedure;
  KeyEvent event;
};

void finish(Pending& pending, std::optional<HookVerdict> verdict) {
  {
    std::lock_guard lock(pending.mutex);
    pending.verdict = verdict;
    pending.finished = true;
  }
  pending.answered.notify_all();
}

struct LoopCore {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Delivery> queue;
  bool quit = false;
  bool failed = false;
  bool ended = false;
  bool running = false;
  std::thread::id thread;

  bool post(Delivery delivery) {
    {
      std::lock_guard lock(mutex);
      if (ended || quit || failed) return false;
      queue.push_back(std::move(delivery));
    }
    wake.notify_one();
    return true;
  }

  void end_locked() {
    ended = true;
    running = false;
    for (auto& delivery : queue) finish(*delivery.pending, std::nullopt);
    queue.clear();
  }
};

struct Hook {
  std::uint64_t id;
  std::shared_ptr<LoopCore> loop;
  KeyboardProcedure procedure;
};

bool generic_code_down(const std::map<std::uint32_t, bool>& keys, std::uint32_t code) {
  auto down = [&](std::uint32_t vk) {
    auto it = keys.find(vk);
    return it != keys.end() && it->second;
  };
  switch (code) {
    case 0x10: return down(0x10) || down(0xA0) || down(0xA1);
    case 0x11: return down(0x11) || down(0xA2) || down(0xA3);
    case 0x12: return down(0x12) || down(0xA4) || down(0xA5);
    default: return down(code);
  }
}

}  // namespace

struct SimKeyboardHook::Core {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Hook> hooks;  // in installation order
  std::uint64_t next_id = 1;
  std::map<std::uint32_t, bool> keys;
  std::optional<ScreenPoint> cursor = ScreenPoint{};
  std::optional<std::string> refusal;
  bool hold = false;
  std::size_t held_installs = 0;
  std::size_t quit_requests = 0;
  std::vector<std::weak_ptr<LoopCore>> loops;
  std::vector<KeyEvent> delivered;
  std::vector<KeyEvent> swallowed;
  mutable std::size_t key_queries = 0;
  std::chrono::milliseconds delivery_limit{1000};

  void note_quit() {
    {
      std::lock_guard lock(mutex);
      ++quit_requests;
    }
    changed.notify_all();
  }
};

namespace {

class SimMessageLoop final : public MessageLoop {
 public:
  SimMessageLoop(std::shared_ptr<LoopCore> loop, std::weak_ptr<SimKeyboardHook::Core> owner)
      : loop_(std::move(loop)), owner_(std::move(owner)) {}
  ~SimMessageLoop() override {
    std::lock_guard lock(loop_->mutex);
    loop_->quit = true;
    loop_->end_locked();
  }

  void run() override {
    std::unique_lock lock(loop_->mutex);
    loop_->running = true;
    loop_->thread = std::this_thread::get_id();
    while (true) {
      loop_->wake.wait(lock, [&] { return !loop_->queue.empty() || loop_->quit || loop_->failed; });
      if (loop_->quit || loop_->failed) break;
      Delivery delivery = std::move(loop_->queue.front());
      loop_->queue.pop_front();
      lock.unlock();
      bool abandoned;
      {
        std::lock_guard pending_lock(delivery.pending->mutex);
        abandoned = delivery.pending->abandoned;
      }
      if (!abandoned) finish(*delivery.pending, delivery.procedure(delivery.event));
      lock.lock();
    }
    loop_->end_locked();
  }

  void quit() override {
    {
      std::lock_guard lock(loop_->mutex);
      loop_->quit = true;
    }
    loop_->wake.notify_all();
    if (auto owner = owner_.lock()) owner->note_quit();
  }

  const std::shared_ptr<LoopCore>& core() const { return loop_; }

 private:
  std::shared_ptr<LoopCore> loop_;
  std::weak_ptr<SimKeyboardHook::Core> owner_;
};

class SimInstalledHook final : public InstalledHook {
 public:
  SimInstalledHook(std::weak_ptr<SimKeyboardHook::Core> owner, std::uint64_t id) : owner_(std::move(owner)), id_(id) {}
  ~SimInstalledHook() override {
    auto owner = owner_.lock();
    if (!owner) return;
    {
      std::lock_guard lock(owner->mutex);
      std::erase_if(owner->hooks, [&](const Hook& hook) { return hook.id == id_; });
    }
    owner->changed.notify_all();
  }

 private:
  std::weak_ptr<SimKeyboardHook::Core> owner_;
  std::uint64_t id_;
};

// The procedure's answer, or PassOn when its loop cannot or does not answer in time.
HookVerdict deliver(const Hook& hook, const KeyEvent& event, std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(hook.loop->mutex);
    bool on_loop_thread = hook.loop->running && hook.loop->thread == std::this_thread::get_id();
    if (on_loop_thread) return hook.procedure(event);
  }
  auto pending = std::make_shared<Pending>();
  if (!hook.loop->post({pending, hook.procedure, event})) return HookVerdict::PassOn;
  std::unique_lock lock(pending->mutex);
  if (!pending->answered.wait_for(lock, limit, [&] { return pending->finished; })) {
    pending->abandoned = true;
    return HookVerdict::PassOn;
  }
  return pending->verdict.value_or(HookVerdict::PassOn);
}

}  // namespace

SimKeyboardHook::SimKeyboardHook() : core_(std::make_shared<Core>()) {}

std::unique_ptr<MessageLoop> SimKeyboardHook::create_message_loop() {
  auto loop = std::make_shared<LoopCore>();
  {
    std::lock_guard lock(core_->mutex);
    std::erase_if(core_->loops, [](const std::weak_ptr<LoopCore>& weak) { return weak.expired(); });
    core_->loops.push_back(loop);
  }
  return std::make_unique<SimMessageLoop>(std::move(loop), core_);
}

Expected<std::unique_ptr<InstalledHook>, std::string> SimKeyboardHook::install(MessageLoop& loop,
                                                                                   KeyboardProcedure procedure,
                                                                                   SwallowableKeys swallowable) {
  auto* sim_loop = dynamic_cast<SimMessageLoop*>(&loop);
  if (!sim_loop) return std::unexpected(std::string("The parameter is incorrect."));
  std::unique_lock lock(core_->mutex);
  if (core_->hold) {
    ++core_->held_installs;
    core_->changed.notify_all();
    core_->changed.wait(lock, [&] { return !core_->hold; });
    --core_->held_installs;
  }
  if (core_->refusal) return std::unexpected(*core_->refusal);
  std::uint64_t id = core_->next_id++;
  auto limited = [procedure = std::move(procedure), swallowable = std::move(swallowable)](const KeyEvent& event) {
    HookVerdict verdict = procedure(event);
    if (verdict != HookVerdict::Swallow) return verdict;
    auto keys = swallowable ? swallowable() : std::vector<std::uint32_t>{};
    return std::ranges::find(keys, event.vk_code) != keys.end() ? verdict : HookVerdict::PassOn;
  };
  core_->hooks.push_back({id, sim_loop->core(), std::move(limited)});
  core_->changed.notify_all();
  return std::make_unique<SimInstalledHook>(core_, id);
}

bool SimKeyboardHook::is_key_down(std::uint32_t vk_code) const {
  std::lock_guard lock(core_->mutex);
  ++core_->key_queries;
  return generic_code_down(core_->keys, vk_code);
}

std::optional<ScreenPoint> SimKeyboardHook::cursor_position() const {
  std::lock_guard lock(core_->mutex);
  return core_->cursor;
}

HookVerdict SimKeyboardHook::inject(KeyEvent event) {
  std::vector<Hook> chain;
  std::chrono::milliseconds limit;
  {
    std::lock_guard lock(core_->mutex);
    chain.assign(core_->hooks.rbegin(), core_->hooks.rend());
    limit = core_->delivery_limit;
  }
  for (const Hook& hook : chain) {
    if (deliver(hook, event, limit) == HookVerdict::Swallow) {
      std::lock_guard lock(core_->mutex);
      core_->swallowed.push_back(event);
      return HookVerdict::Swallow;
    }
  }
  std::lock_guard lock(core_->mutex);
  core_->delivered.push_back(event);
  if (is_key_down_message(event.message)) core_->keys[event.vk_code] = true;
  if (is_key_up_message(event.message)) core_->keys[event.vk_code] = false;
  return HookVerdict::PassOn;
}

HookVerdict SimKeyboardHook::press(std::uint32_t vk_code) {
  return inject({.message = key_message::kKeyDown, .vk_code = vk_code});
}

HookVerdict SimKeyboardHook::release(std::uint32_t vk_code) {
  return inject({.message = key_message::kKeyUp, .vk_code = vk_code});
}

void SimKeyboardHook::set_key_state(std::uint32_t vk_code, bool down) {
  std::lock_guard lock(core_->mutex);
  core_->keys[vk_code] = down;
}

void SimKeyboardHook::set_cursor_position(std::optional<ScreenPoint> position) {
  std::lock_guard lock(core_->mutex);
  core_->cursor = position;
}

void SimKeyboardHook::refuse_installation(std::optional<std::string> system_text) {
  std::lock_guard lock(core_->mutex);
  core_->refusal = std::move(system_text);
}

void SimKeyboardHook::hold_installation() {
  std::lock_guard lock(core_->mutex);
  core_->hold = true;
}

void SimKeyboardHook::release_installation() {
  {
    std::lock_guard lock(core_->mutex);
    core_->hold = false;
  }
  core_->changed.notify_all();
}

void SimKeyboardHook::fail_message_loops() {
  std::vector<std::shared_ptr<LoopCore>> loops;
  {
    std::lock_guard lock(core_->mutex);
    for (auto& weak : core_->loops)
      if (auto loop = weak.lock()) loops.push_back(std::move(loop));
  }
  for (auto& loop : loops) {
    {
      std::lock_guard lock(loop->mutex);
      loop->failed = true;
    }
    loop->wake.notify_all();
  }
}

std::size_t SimKeyboardHook::installed_hooks() const {
  std::lock_guard lock(core_->mutex);
  return core_->hooks.size();
}

std::size_t SimKeyboardHook::live_message_loops() const {
  std::lock_guard lock(core_->mutex);
  return static_cast<std::size_t>(
      std::ranges::count_if(core_->loops, [](const std::weak_ptr<LoopCore>& weak) { return !weak.expired(); }));
}

bool SimKeyboardHook::wait_for_installed_hooks(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(core_->mutex);
  return core_->changed.wait_for(lock, limit, [&] { return core_->hooks.size() == count; });
}

bool SimKeyboardHook::wait_for_held_install(std::chrono::milliseconds limit) const {
  std::unique_lock lock(core_->mutex);
  return core_->changed.wait_for(lock, limit, [&] { return core_->held_installs > 0; });
}

bool SimKeyboardHook::wait_for_quit_requested(std::chrono::milliseconds limit) const {
  std::unique_lock lock(core_->mutex);
  return core_->changed.wait_for(lock, limit, [&] { return core_->quit_requests > 0; });
}

std::vector<KeyEvent> SimKeyboardHook::delivered() const {
  std::lock_guard lock(core_->mutex);
  return core_->delivered;
}

std::vector<KeyEvent> SimKeyboardHook::swallowed() const {
  std::lock_guard lock(core_->mutex);
  return core_->swallowed;
}

std::size_t SimKeyboardHook::key_state_queries() const {
  std::lock_guard lock(core_->mutex);
  return core_->key_queries;
}

void SimKeyboardHook::set_delivery_limit(std::chrono::milliseconds limit) {
  std::lock_guard lock(core_->mutex);
  core_->delivery_limit = limit;
}

}  // namespace velloran::os::sim
