#pragma once
// A small always-on-top window with per-pixel transparency that never takes the focus and lets
// clicks through. It lives on a thread of its own: show, hide and move may come from any thread
// and are queued to it, never waited on; frames are presented from its own timer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "support/expected.h"

namespace velloran::os {

// Premultiplied ARGB pixels, one 32-bit word each, rows top to bottom without padding.
struct LayeredFrame {
  int width = 0;
  int height = 0;
  std::span<const std::uint32_t> pixels;
};

class LayeredWindow {
 public:
  virtual ~LayeredWindow() = default;
  virtual void show_no_activate() = 0;
  virtual void hide() = 0;
  virtual void move_topmost(std::int32_t x, std::int32_t y) = 0;
  // From the window's thread only; the window takes the frame's size, its position stays.
  virtual void present(const LayeredFrame& frame) = 0;
};

struct LayeredWindowOptions {
  std::string class_name;
  int width = 0;
  int height = 0;
  std::chrono::milliseconds timer_interval{16};
};

class LayeredWindowHost {
 public:
  virtual ~LayeredWindowHost() = default;
  // Creates the window on the calling thread, hands it to on_created, then runs its loop,
  // calling on_timer every interval, until the host ends it. Fails when no window can be made.
  virtual Expected<void, std::string> run(const LayeredWindowOptions& options,
                                               const std::function<void(std::shared_ptr<LayeredWindow>)>& on_created,
                                               const std::function<void(LayeredWindow&)>& on_timer) = 0;
  // Ends the running loop, and any later one at once. It need not wait for run to return: the
  // caller joins the thread that runs it, as long as it cares to wait.
  virtual void stop() = 0;
};

}  // namespace velloran::os
