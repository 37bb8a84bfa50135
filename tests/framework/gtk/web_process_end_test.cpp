// A page whose web process ends (killed, crashed) is loaded again, and the log says so.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "log_capture.h"
#include "process_tree.h"
#include "run_until_ended.h"
#include "scripted_page.h"

namespace velloran::framework::gtk {
namespace {

constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script src="/page.js"></script></head><body></body></html>
)";
// Reports each load with what the program answered the page.
constexpr std::string_view kScript = R"(
window.addEventListener('load', async () => {
  await window.__VELLORAN__.invoke('loaded', { answer: await window.__VELLORAN__.invoke('echo', { n: 7 }) });
});
)";

TEST(WebProcessEndTest, APageWhoseWebProcessIsKilledIsLoadedAgainAndAnswers) {
  ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus";
  fixtures::ScopedLogCapture log;
  auto context = scripted_page_context(kPage, kScript, {.label = "settings", .url = "/", .title = "Web process end"});

  std::vector<Json> loads;
  std::vector<pid_t> killed, after;
  std::weak_ptr<GtkApp> weak;
  const auto ran = run_until_ended(
      GtkApp::Builder()
          .command("echo", [](const Json& args, const std::shared_ptr<Window>&) -> Answer { return args; })
          .command("loaded",
                   [&](const Json& args, const std::shared_ptr<Window>&) -> Answer {
                     loads.push_back(args);
                     if (loads.size() == 1) {
                       killed = fixtures::web_processes_of(getpid());
                       for (pid_t web : killed) kill(web, SIGKILL);
                     } else {
                       after = fixtures::web_processes_of(getpid());
                       weak.lock()->request_exit(0);
                     }
                     return nullptr;
                   }),
      std::move(context), weak);
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_EQ(*ran, 0) << "the page did not load again in time";

  ASSERT_FALSE(killed.empty()) << "no web process below the test";
  const Json answered{{"answer", {{"n", 7}}}};
  EXPECT_EQ(loads, (std::vector<Json>{answered, answered}));
  for (pid_t web : killed) EXPECT_EQ(std::ranges::count(after, web), 0) << "web process " << web << " still runs";
  EXPECT_TRUE(log->contains(log::Level::Warn, "The web process of the settings page ended; loading the page again"));
}

}  // namespace
}  // namespace velloran::framework::gtk
