#include <gtest/gtest.h>

#include <thread>

#include "shell_fake_app.h"

namespace velloran::framework {
namespace {

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto label : {"settings", "overlay"}) ASSERT_TRUE(app.create_window({.label = label}));
  }
  std::uint32_t listen(std::string_view label, std::string_view event, std::uint32_t channel) {
    auto call = app.invoke("plugin:event|listen", Json{{"event", event}, {"handler", channel}}, std::string(label));
    EXPECT_TRUE(call.answer()) << call.answer().error();
    return call.answer().value_or(Json(0)).get<std::uint32_t>();
  }
  std::vector<ChannelMessage> received(std::string_view label) { return app.window(label)->channel_messages(); }

  fixtures::ShellFakeApp app;
};

TEST_F(EventsTest, AnEmissionFromAWorkerReachesEveryListeningPage) {
  auto settings_id = listen("settings", "mic-level", 4);
  listen("overlay", "mic-level", 9);
  listen("overlay", "hide-overlay", 10);
  std::thread([&] { EXPECT_TRUE(app.emit("mic-level", Json::array({0.1, 0.2}))); }).join();

  ASSERT_EQ(received("settings").size(), 1u);
  EXPECT_EQ(received("settings")[0].channel_id, 4u);
  EXPECT_EQ(received("settings")[0].payload,
            (Json{{"event", "mic-level"}, {"id", settings_id}, {"payload", Json::array({0.1, 0.2})}}));
  ASSERT_EQ(received("overlay").size(), 1u);
  EXPECT_EQ(received("overlay")[0].channel_id, 9u);
}

TEST_F(EventsTest, EmitToReachesOnlyThatWindowAndUnlistenStopsDelivery) {
  listen("settings", "navigate-to-tab", 1);
  auto overlay_id = listen("overlay", "navigate-to-tab", 2);
  ASSERT_TRUE(app.emit_to("settings", "navigate-to-tab", "history"));
  EXPECT_EQ(received("settings").size(), 1u);
  EXPECT_TRUE(received("overlay").empty());

  auto unlisten = app.invoke("plugin:event|unlisten", Json{{"event", "navigate-to-tab"}, {"eventId", overlay_id}},
                             "overlay");
  EXPECT_EQ(unlisten.answer(), Answer(nullptr));
  ASSERT_TRUE(app.emit("navigate-to-tab", "general"));
  EXPECT_EQ(received("settings").size(), 2u);
  EXPECT_TRUE(received("overlay").empty());
}

// Listener ids are small numbers any page can guess: one page's unlisten leaves another's listener.
TEST_F(EventsTest, APageRemovesOnlyItsOwnListener) {
  auto settings_id = listen("settings", "settings-changed", 1);
  EXPECT_EQ(app.invoke("plugin:event|unlisten", Json{{"event", "settings-changed"}, {"eventId", settings_id}}, "overlay")
                .answer(),
            Answer(nullptr));
  ASSERT_TRUE(app.emit("settings-changed", 1));
  EXPECT_EQ(received("settings").size(), 1u) << "the other page removed the listener";
  EXPECT_EQ(app.invoke("plugin:event|unlisten", Json{{"event", "settings-changed"}, {"eventId", settings_id}}, "settings")
                .answer(),
            Answer(nullptr));
  ASSERT_TRUE(app.emit("settings-changed", 2));
  EXPECT_EQ(received("settings").size(), 1u);
}

TEST_F(EventsTest, APageEmitsThroughThePlugin) {
  listen("overlay", "from-page", 3);
  EXPECT_EQ(app.invoke("plugin:event|emit", Json{{"event", "from-page"}, {"payload", 5}}, "settings").answer(),
            Answer(nullptr));
  EXPECT_EQ(app.invoke("plugin:event|emit_to", Json{{"target", "settings"}, {"event", "from-page"}}, "settings")
                .answer(),
            Answer(nullptr));
  ASSERT_EQ(received("overlay").size(), 1u);
  EXPECT_EQ(received("overlay")[0].payload["payload"], Json(5));
  ASSERT_EQ(app.emissions().size(), 2u);
  EXPECT_EQ(app.emissions()[1].target, std::optional<std::string>("settings"));
}

TEST_F(EventsTest, NamesBeyondTheAllowedCharactersFail) {
  for (std::string_view name : {"a b", "tab\n", "", "événement", "x.y", "emoji\xF0\x9F\x98\x80"}) {
    auto emitted = app.emit(name, nullptr);
    ASSERT_FALSE(emitted) << name;
    EXPECT_EQ(emitted.error(), "invalid event name: " + std::string(name));
    auto listened = app.invoke("plugin:event|listen", Json{{"event", name}, {"handler", 1}}, "settings");
    EXPECT_EQ(listened.answer(), Answer(std::unexpected(emitted.error())));
  }
  for (std::string_view name : {"model-download-progress", "a/b:c_D-9"}) EXPECT_TRUE(app.emit(name, nullptr)) << name;
  EXPECT_EQ(app.emissions().size(), 2u);
}

TEST_F(EventsTest, ListenArgumentsAreChecked) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json{{"handler", 1}},
       "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing required key event"},
      {Json{{"event", "x"}, {"handler", -1}},
       "invalid args `handler` for command `plugin:event|listen`: invalid type: number, expected u32"},
      {Json{{"event", 3}, {"handler", 1}},
       "invalid args `event` for command `plugin:event|listen`: invalid type: number, expected a string"},
  };
  for (const auto& [args, error] : cases) {
    EXPECT_EQ(app.invoke("plugin:event|listen", args, "settings").answer(), Answer(std::unexpected(error)))
        << args.dump();
  }
}

}  // namespace
}  // namespace velloran::framework
