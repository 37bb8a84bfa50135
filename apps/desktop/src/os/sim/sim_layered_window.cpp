#include "os/sim/sim_layered_window.h"

#include <fmt/format.h>

namespace velloran::os::sim {

class SimLayeredWindowHost::Window final : public LayeredWindow {
 public:
  explicit Window(SimLayeredWindowHost& host) : host_(host) {}
  void show_no_activate() override { host_.record("show"); }
  void hide() override { host_.record("hide"); }
  void move_topmost(std::int32_t x, std::int32_t y) override { host_.record(fmt::format("move {} {}", x, y)); }
  void present(const LayeredFrame& frame) override { host_.record_frame(frame); }

 private:
  SimLayeredWindowHost& host_;
};

Expected<void, std::string> SimLayeredWindowHost::run(
    const LayeredWindowOptions& options, const std::function<void(std::shared_ptr<LayeredWindow>)>& on_created,
    const std::function<void(LayeredWindow&)>& on_timer) {
  {
    std::lock_guard lock(mutex_);
    if (failure_) {
      returned_ = true;
      changed_.notify_all();
      return std::unexpected(*failure_);
    }
    options_ = options;
  }
  auto window = std::make_shared<Window>(*this);
  on_created(window);
  std::unique_lock lock(mutex_);
  running_ = true;
  changed_.notify_all();
  while (true) {
    changed_.wait(lock, [&] { return stop_ || ticks_done_ < ticks_requested_; });
    if (stop_) break;
    lock.unlock();
    on_timer(*window);
    lock.lock();
    ++ticks_done_;
    changed_.notify_all();
  }
  running_ = false;
  returned_ = true;
  changed_.notify_all();
  return {};
}

void SimLayeredWindowHost::fail_creation(std::string text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

void SimLayeredWindowHost::tick() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return running_; });
  auto target = ++ticks_requested_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return ticks_done_ >= target; });
}

void SimLayeredWindowHost::stop() {
  std::unique_lock lock(mutex_);
  stop_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return returned_; });
}

std::vector<std::string> SimLayeredWindowHost::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<SimFrame> SimLayeredWindowHost::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::optional<LayeredWindowOptions> SimLayeredWindowHost::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

void SimLayeredWindowHost::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void SimLayeredWindowHost::record_frame(const LayeredFrame& frame) {
  std::lock_guard lock(mutex_);
  calls_.push_back(fmt::format("present {}x{}", frame.width, frame.height));
  frames_.push_back({frame.width, frame.height, {frame.pixels.begin(), frame.pixels.end()}});
}

}  // namespace velloran::os::sim
