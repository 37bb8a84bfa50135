#include "framework/command_router.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell_fake_app.h"

namespace velloran::framework {
namespace {

struct RouteCase {
  std::string command;
  std::string label;
  Answer expected;
};

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.create_window({.label = "settings"}));
    ASSERT_TRUE(app.create_window({.label = "stray"}));
    app.router().set_invoke_handler([this](Invocation& call) {
      handler_saw.push_back(call.command);
      if (call.command == "taken_but_throws") (void)call.args.at("x");
      if (call.command != "taken") return false;
      call.responder.resolve("from handler");
      return true;
    });
    app.router().add("taken", [](const Json&, const std::shared_ptr<Window>&) -> Answer { return "from added"; });
    app.router().add("added", [](const Json& args, const std::shared_ptr<Window>& window) -> Answer {
      return Json{{"echo", args.at("x")}, {"window", window ? window->label() : "none"}};
    });
    app.router().add("failing", [](const Json&, const std::shared_ptr<Window>&) -> Answer {
      return std::unexpected(std::string("Failed to do it: disk full"));
    });
  }

  fixtures::ShellFakeApp app;
  std::vector<std::string> handler_saw;
};

TEST_F(RouterTest, RoutesEachNameToItsOwnerOrFailsWithTheFrameworkText) {
  const std::vector<RouteCase> cases = {
      {"taken", "settings", Json("from handler")},
      {"added", "settings", Json{{"echo", 7}, {"window", "settings"}}},
      {"added", "gone", Json{{"echo", 7}, {"window", "none"}}},
      {"failing", "settings", std::unexpected(std::string("Failed to do it: disk full"))},
      {"unknown", "settings", std::unexpected(std::string("Command unknown not found"))},
      {"plugin:window|is_visible", "settings", Json(true)},
      // Granted, but not to a window outside the four.
      {"plugin:window|is_visible", "stray", std::unexpected(std::string(
                                               "Command plugin:window|is_visible not allowed on window stray"))},
      // Never granted to anyone.
      {"plugin:shell|open", "settings",
       std::unexpected(std::string("Command plugin:shell|open not allowed on window settings"))},
      {"plugin:window", "settings", std::unexpected(std::string("Command plugin:window not allowed on window settings"))},
      // Granted, but no such plug-in is registered.
      {"plugin:updater|check", "settings", std::unexpected(std::string("Command plugin:updater|check not found"))},
  };
  for (const auto& c : cases) {
    auto call = app.invoke(c.command, Json{{"x", 7}}, c.label);
    ASSERT_TRUE(call.answered()) << c.command;
    EXPECT_EQ(call.answer(), c.expected) << c.command << " from " << c.label;
  }
  // Plug-in calls never reach the application's handler; its own names reach it first.
  EXPECT_EQ(handler_saw, (std::vector<std::string>{"taken", "added", "added", "failing", "unknown"}));
}

TEST_F(RouterTest, AJsonAccessThatThrowsBecomesTheCallsError) {
  // An added command and one the application's handler takes.
  for (const char* command : {"added", "taken_but_throws"}) {
    auto call = app.invoke(command, Json::object(), "settings");
    ASSERT_TRUE(call.answered()) << command;
    ASSERT_FALSE(call.answer()) << command;
    EXPECT_NE(call.answer().error().find("key 'x' not found"), std::string::npos) << command;
  }
}

TEST(ResponderTest, AnswersOnceAndFailsACallItDrops) {
  std::vector<Answer> replies;
  {
    Responder responder("get_history", [&](Answer a) { replies.push_back(std::move(a)); });
    Responder copy = responder;
    copy.resolve(1);
    responder.reject("late");
    responder.resolve(2);
    EXPECT_TRUE(responder.answered());
  }
  { Responder dropped("get_settings", [&](Answer a) { replies.push_back(std::move(a)); }); }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], Answer(1));
  EXPECT_EQ(replies[1], Answer(std::unexpected(std::string("Command get_settings ended without an answer"))));
}

TEST_F(RouterTest, AHandlerMayAnswerLaterFromAnotherThread) {
  std::thread worker;
  app.router().set_invoke_handler([&](Invocation& call) {
    worker = std::thread([responder = std::move(call.responder)] { responder.resolve("later"); });
    return true;
  });
  auto call = app.invoke("slow", Json::object(), "settings");
  worker.join();
  EXPECT_EQ(call.answer(), Answer("later"));
}

}  // namespace
}  // namespace velloran::framework
