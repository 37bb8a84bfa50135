#include "shell_fake_app.h"

#include <gtest/gtest.h>


namespace velloran::framework {
namespace {

TEST(FakeAppTest, ManagedStateKeepsTheFirstValueOfAType) {
  fixtures::ShellFakeApp app;
  EXPECT_EQ(app.state<int>(), nullptr);
  auto first = std::make_shared<int>(1);
  EXPECT_TRUE(app.manage(first));
  EXPECT_FALSE(app.manage(std::make_shared<int>(2)));
  EXPECT_EQ(app.state<int>(), first);
  EXPECT_EQ(app.state<double>(), nullptr);
}

TEST(FakeAppTest, MainThreadWorkWaitsForTheTestAndRunsInOrder) {
  fixtures::ShellFakeApp app;
  std::vector<int> ran;
  ASSERT_TRUE(app.run_on_main([&] {
    ran.push_back(1);
    (void)app.run_on_main([&] { ran.push_back(3); });
  }));
  ASSERT_TRUE(app.run_on_main([&] { ran.push_back(2); }));
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(app.run_pending(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

  app.fail("run_on_main", "event loop closed");
  auto refused = app.run_on_main([] {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "event loop closed");
  EXPECT_EQ(app.pending(), 0u);
}

TEST(FakeAppTest, WindowsRecordOperationsAndFailOnRequest) {
  fixtures::ShellFakeApp app;
  auto created = app.create_window({.label = "settings", .inner_size = {788, 568}});
  ASSERT_TRUE(created);
  EXPECT_FALSE(app.create_window({.label = "settings"}));
  auto window = app.window("settings");
  window->set_scale(1.5);
  window->fail("set_focus", "no focus");
  EXPECT_TRUE((*created)->show());
  EXPECT_EQ((*created)->set_focus().error(), "no focus");
  EXPECT_EQ((*created)->inner_size(), WindowResult<PhysicalSize>(PhysicalSize{788, 568}));
  EXPECT_EQ((*created)->scale_factor(), WindowResult<double>(1.5));
  EXPECT_EQ(window->calls(), (std::vector<WindowCall>{{"show", nullptr},
                                                      {"set_focus", nullptr},
                                                      {"inner_size", nullptr},
                                                      {"scale_factor", nullptr}}));
  EXPECT_TRUE(window->visible());

  app.fail("create_window", "no display");
  EXPECT_EQ(app.create_window({.label = "tooltip"}).error(), "no display");
}

TEST(FakeAppTest, APreventedCloseKeepsTheWindow) {
  fixtures::ShellFakeApp app;
  auto window = *app.create_window({.label = "settings"});
  window->on_event([](WindowEvent& event) {
    if (event.kind() == WindowEvent::Kind::CloseRequested) event.prevent_close();
  });
  EXPECT_TRUE(window->close());
  EXPECT_NE(app.get_window("settings"), nullptr);
  window->on_event([](WindowEvent&) {});
  EXPECT_TRUE(window->close());
  EXPECT_EQ(app.get_window("settings"), nullptr);
}

TEST(FakeAppTest, AnExitRequestTheHandlerPreventsDoesNotEnd) {
  fixtures::ShellFakeApp app;
  bool allow = false;
  std::vector<std::string> seen;
  app.set_run_event_handler([&](App&, RunEvent& event) {
    if (auto* request = std::get_if<ExitRequested>(&event)) {
      seen.push_back("request");
      if (!allow) request->prevent_exit();
    } else {
      seen.push_back("exit " + std::to_string(std::get<Exit>(event).code));
    }
  });
  app.request_exit(0);
  EXPECT_EQ(app.exit_code(), std::nullopt);
  allow = true;
  app.request_exit(3);
  EXPECT_EQ(app.exit_code(), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"request", "request", "exit 3"}));
}

TEST(FakeAppTest, PageWindowCommandsActOnTheCallingWindow) {
  fixtures::ShellFakeApp app;
  ASSERT_TRUE(app.create_window({.label = "onboarding"}));
  ASSERT_TRUE(app.create_window({.label = "settings"}));
  EXPECT_EQ(app.invoke("plugin:window|minimize", Json::object(), "onboarding").answer(), Answer(nullptr));
  EXPECT_EQ(app.invoke("plugin:window|inner_size", Json::object(), "settings").answer(),
            Answer(Json{{"width", 800}, {"height", 600}}));
  EXPECT_EQ(app.window("onboarding")->calls(), (std::vector<WindowCall>{{"minimize", nullptr}}));
  // Granted, but the operation is not one the pages may do.
  EXPECT_EQ(app.invoke("plugin:window|theme", Json::object(), "settings").answer(),
            Answer(std::unexpected(std::string("Command plugin:window|theme not found"))));
  // Not granted at all.
  EXPECT_EQ(app.invoke("plugin:window|set_size", Json::object(), "settings").answer(),
            Answer(std::unexpected(std::string("Command plugin:window|set_size not allowed on window settings"))));
  EXPECT_EQ(app.invoke("plugin:window|hide", Json::object(), "tooltip").answer(),
            Answer(std::unexpected(std::string("window not found: tooltip"))));
}

TEST(FakeAppTest, APageAsksItsWindowsFocusAndOnlyItsOwnPageHearsTheChanges) {
  fixtures::ShellFakeApp app;
  ASSERT_TRUE(app.create_window({.label = "settings"}));
  ASSERT_TRUE(app.create_window({.label = "overlay", .focused = false}));
  for (auto label : {"settings", "overlay"}) {
    auto listened = app.invoke("plugin:event|listen", Json{{"event", "window-focus-changed"}, {"handler", 1u}}, label);
    ASSERT_TRUE(listened.answer().has_value()) << listened.answer().error();
  }
  auto focused = [&](const char* label) { return app.invoke("plugin:window|is_focused", Json::object(), label).answer(); };
  EXPECT_EQ(focused("settings"), Answer(true));
  EXPECT_EQ(focused("overlay"), Answer(false));

  auto settings = app.window("settings");
  settings->set_focused(false);
  settings->set_focused(false);
  settings->set_focused(true);
  EXPECT_EQ(focused("settings"), Answer(true));
  std::vector<Json> heard;
  for (const auto& message : settings->channel_messages()) heard.push_back(message.payload.at("payload"));
  // A focus that stays as it was tells nothing.
  EXPECT_EQ(heard, (std::vector<Json>{false, true}));
  EXPECT_TRUE(app.window("overlay")->channel_messages().empty());

  settings->fail("is_focused", "window destroyed");
  EXPECT_EQ(focused("settings"), Answer(std::unexpected(std::string("window destroyed"))));
}

}  // namespace
}  // namespace velloran::framework
