#pragma once
// The layered window on X11: an override-redirect window on a 32-bit ARGB visual, on a
// connection and thread of its own (the thread that runs it). Clicks go through it to the
// windows below (an empty input shape). Without a compositing manager the server draws no
// per-pixel alpha, so the window's shape then follows the opaque part of each frame.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/layered_window.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class X11LayeredWindowHost final : public LayeredWindowHost {
 public:
  // An empty display name means $DISPLAY; nothing connects before run.
  explicit X11LayeredWindowHost(std::string display_name);

  Expected<void, std::string> run(const LayeredWindowOptions& options,
                                       const std::function<void(std::shared_ptr<LayeredWindow>)>& on_created,
                                       const std::function<void(LayeredWindow&)>& on_timer) override;

  void stop() override;

  class Window;

 private:
  std::string display_name_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::weak_ptr<Window>> windows_;
};

}  // namespace velloran::os::linux_os
