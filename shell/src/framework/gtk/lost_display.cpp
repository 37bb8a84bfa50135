#include "framework/gtk/lost_display.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "framework/gtk/log_targets.h"
#include "support/log.h"

namespace velloran::framework::gtk {
namespace {

constexpr std::string_view kLogTarget = kGtkLogTarget;
// Past this the process ends without the rest of the shutdown.
constexpr auto kShutdownLimit = std::chrono::seconds(10);

// Process-wide: Xlib's handler takes no context.
std::function<void()>* shutdown_slot = nullptr;
std::atomic<bool> ending{false};

[[noreturn]] int on_lost_connection(Display*) {
  // Every thread with a display gets here; the first ends the program, the others wait for it.
  if (ending.exchange(true)) {
    for (;;) ::pause();
  }
  log::warn(kLogTarget, "Lost the connection to the X server; shutting down");
  if (shutdown_slot) {
    // On a thread of its own: this one may be the main thread, which queued work could wait on.
    // Joined when it finishes in time; otherwise the _exit below ends it with the process, and
    // this frame, which owns it, is never left.
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread shutting_down([&done, shutdown = *shutdown_slot] {
      shutdown();
      done.set_value();
    });
    if (finished.wait_for(kShutdownLimit) == std::future_status::ready) {
      shutting_down.join();
    } else {
      log::error(kLogTarget, "The shutdown did not finish within {} s; ending anyway",
                 std::chrono::duration_cast<std::chrono::seconds>(kShutdownLimit).count());
      log::flush();
      std::fflush(nullptr);
      ::_exit(0);
    }
  }
  log::flush();
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

LostDisplayGuard::LostDisplayGuard(std::function<void()> shutdown) {
  shutdown_slot = new std::function<void()>(std::move(shutdown));
  previous_ = XSetIOErrorHandler(on_lost_connection);
}

LostDisplayGuard::~LostDisplayGuard() {
  XSetIOErrorHandler(previous_);
  delete std::exchange(shutdown_slot, nullptr);
}

}  // namespace velloran::framework::gtk
