// The application's tasks have an owner: the end of the loop asks them to stop, the app's end
// joins them, and a task that holds the last share of the app ends it on its own thread.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "eventually.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "support/expected.h"

namespace velloran::framework::gtk {
namespace {

using namespace std::chrono_literals;
using fixtures::eventually;

void ensure_display() { ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus"; }

std::shared_ptr<GtkApp> windowless_app(SetupFn setup = {}) {
  GtkApp::Builder builder;
  if (setup) builder.setup(std::move(setup));
  auto built = builder.build(AppContext{});
  EXPECT_TRUE(built) << built.error();
  return built ? *built : nullptr;
}

// A task that is still at work when the test lets go; shared, so a task that outlives the test
// writes nowhere.
std::function<void()> short_work(std::shared_ptr<std::atomic<bool>> ended) {
  return [ended] {
    std::this_thread::sleep_for(100ms);
    *ended = true;
  };
}

bool thread_gone(pid_t thread) {
  return !std::filesystem::exists("/proc/self/task/" + std::to_string(thread));
}

TEST(AppTasks, TheEndOfTheLoopAsksTheTasksToStop) {
  ensure_display();
  auto stopped = std::make_shared<std::atomic<int>>(0);
  auto app = windowless_app([stopped](const AppHandle& app) -> Expected<void, std::string> {
    for (int i = 0; i < 2; ++i) {
      app->spawn([stopped, stop = app->task_stop()] {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        woken.wait_for(lock, stop, 60s, [] { return false; });
        if (stop.stop_requested()) ++*stopped;
      });
    }
    app->request_exit(0);
    return {};
  });
  ASSERT_TRUE(app);
  EXPECT_EQ(app->run_loop([](App&, RunEvent&) {}), 0);
  EXPECT_TRUE(eventually([&] { return *stopped == 2; })) << "the tasks were not asked to stop";
}

TEST(AppTasks, TheAppsEndJoinsItsTasks) {
  ensure_display();
  auto app = windowless_app();
  ASSERT_TRUE(app);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  app->spawn(short_work(ended));
  app.reset();
  EXPECT_TRUE(*ended) << "the app went before its task ended";
}

// Its end runs on the task's thread: it joins the other task there and leaves the one it runs on.
TEST(AppTasks, ATaskHoldingTheLastShareOfTheAppEndsItWithoutJoiningItself) {
  ensure_display();
  auto app = windowless_app();
  ASSERT_TRUE(app);
  std::weak_ptr<GtkApp> weak = app;
  auto other_ended = std::make_shared<std::atomic<bool>>(false);
  app->spawn(short_work(other_ended));
  std::promise<void> let_go;
  auto holder = std::make_shared<std::atomic<pid_t>>(0);
  app->spawn([app, holder, going = let_go.get_future().share()] {
    *holder = ::gettid();
    going.wait();
  });
  ASSERT_TRUE(eventually([&] { return *holder != 0; }));
  app.reset();
  let_go.set_value();
  EXPECT_TRUE(eventually([&] { return weak.expired() && thread_gone(*holder); }));
  EXPECT_TRUE(*other_ended);
}

}  // namespace
}  // namespace velloran::framework::gtk
