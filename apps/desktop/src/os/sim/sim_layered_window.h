#pragma once
// A layered window the test drives: every call is recorded, frames are kept, and the timer
// fires only when the test ticks it.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "os/layered_window.h"
#include "support/expected.h"

namespace velloran::os::sim {

struct SimFrame {
  int width;
  int height;
  std::vector<std::uint32_t> pixels;
  std::uint32_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

class SimLayeredWindowHost final : public LayeredWindowHost {
 public:
  Expected<void, std::string> run(const LayeredWindowOptions& options,
                                       const std::function<void(std::shared_ptr<LayeredWindow>)>& on_created,
                                       const std::function<void(LayeredWindow&)>& on_timer) override;

  // The next run fails with this text.
  void fail_creation(std::string text);
  // Waits until the window exists, then fires its timer once on its thread and waits for it.
  void tick();
  // Ends the loop and waits until run has returned.
  void stop() override;

  // "show", "hide", "move x y", "present WxH", in order.
  std::vector<std::string> calls() const;
  std::vector<SimFrame> frames() const;
  std::optional<LayeredWindowOptions> options() const;

 private:
  class Window;
  void record(std::string call);
  void record_frame(const LayeredFrame& frame);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> failure_;
  std::optional<LayeredWindowOptions> options_;
  bool running_ = false, stop_ = false, returned_ = false;
  std::uint64_t ticks_requested_ = 0, ticks_done_ = 0;
  std::vector<std::string> calls_;
  std::vector<SimFrame> frames_;
};

}  // namespace velloran::os::sim
