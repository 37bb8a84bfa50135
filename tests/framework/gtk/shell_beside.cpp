#include "shell_beside.h"

#include <gtest/gtest.h>

#include <thread>

#include "app_context/generate_context.h"
#include "framework/gtk/gtk_app.h"
#include "run_limit.h"
#include "setup/tooltip_window.h"
#include "support/expected.h"

namespace velloran::framework::gtk {

void run_shell_beside(const std::function<void(App&)>& work, unsigned run_limit_seconds) {
  std::thread worker;
  auto built = GtkApp::Builder()
                   .setup([&](const AppHandle& app) -> Expected<void, std::string> {
                     shell::setup::create_tooltip_window(*app);
                     fixtures::end_run_after(*app, run_limit_seconds, 2);
                     App* shell = app.get();
                     worker = std::thread([&, shell] {
                       work(*shell);
                       shell->request_exit(0);
                     });
                     return {};
                   })
                   .build(app_context::generate_context());
  ASSERT_TRUE(built) << built.error();
  const int code = (*built)->run_loop([](App&, RunEvent&) {});
  if (worker.joinable()) worker.join();
  ASSERT_EQ(code, 0);
}

}  // namespace velloran::framework::gtk
