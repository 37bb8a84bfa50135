#pragma once
// GtkApp::on_main: a call from another thread queues the work and waits for it.

#include <future>
#include <type_traits>

namespace velloran::framework::gtk {

template <typename F>
auto GtkApp::on_main(F&& fn) -> decltype(fn()) {
  using Result = decltype(fn());
  if (on_main_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(fn));
  auto result = task->get_future();
  if (auto queued = run_on_main([task] { (*task)(); }); !queued) {
    if constexpr (requires { Result(std::unexpected(queued.error())); }) {
      return Result(std::unexpected(queued.error()));
    }
  }
  return result.get();
}

}  // namespace velloran::framework::gtk
