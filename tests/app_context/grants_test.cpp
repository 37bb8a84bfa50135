// The pages' grants as the router applies them: program commands for every window, a plug-in
// command only when granted, and then for the four windows alike.

#include "app_context/grants.h"

#include <gtest/gtest.h>

#include <set>

#include "permission_grants_access.h"
#include "shell_fake_app.h"
#include "support/expected.h"

namespace velloran::tests {
namespace {

using framework::Invocation;

// Stands in for a plug-in and records what reached it.
class RecordingPlugin final : public framework::Plugin {
 public:
  RecordingPlugin(std::string name, std::set<std::string>& reached) : name_(std::move(name)), reached_(reached) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view command, Invocation& call) override {
    reached_.insert("plugin:" + name_ + "|" + std::string(command));
    call.responder.resolve(nullptr);
    return true;
  }

 private:
  std::string name_;
  std::set<std::string>& reached_;
};

class Grants : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto* plugin : {"app", "event", "webview", "window", "process", "updater", "shell", "log",
                               "global-shortcut"}) {
      app_.router().add_plugin(std::make_shared<RecordingPlugin>(plugin, reached_));
    }
    app_.router().add("hide_overlay", [this](const auto&, const auto&) -> Expected<framework::Json, std::string> {
      reached_.insert("hide_overlay");
      return nullptr;
    });
    app_.router().set_grants(app_context::permission_grants());
  }

  // Whether the call ran; a refusal must carry the router's text and reach nothing.
  bool runs(const std::string& key, const std::string& window) {
    reached_.clear();
    const auto answer = app_.invoke(key, framework::Json::object(), window).answer();
    if (answer) {
      EXPECT_EQ(reached_, std::set<std::string>{key}) << key << " from " << window;
      return true;
    }
    EXPECT_EQ(answer.error(), "Command " + key + " not allowed on window " + window);
    EXPECT_TRUE(reached_.empty()) << key;
    return false;
  }

  fixtures::ShellFakeApp app_;
  std::set<std::string> reached_;
};

const char* const kWindows[] = {"settings", "onboarding", "overlay", "tooltip"};

TEST_F(Grants, WhatThePagesSendRunsInEveryWindow) {
  for (const auto* key :
       {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|hide", "plugin:window|minimize",
        "plugin:window|close", "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
        "plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart",
        "plugin:app|version", "plugin:webview|webview_size", "plugin:window|is_focused"}) {
    for (const auto* window : kWindows) {
      EXPECT_TRUE(runs(key, window)) << key << " from " << window;
    }
  }
}

TEST_F(Grants, UngrantedPluginCommandsAreRefusedInEveryWindow) {
  for (const auto* key :
       {"plugin:shell|open", "plugin:shell|execute", "plugin:log|log", "plugin:global-shortcut|register",
        "plugin:window|set_size", "plugin:window|set_position", "plugin:window|maximize", "plugin:window|unmaximize",
        "plugin:window|set_always_on_top", "plugin:window|set_ignore_cursor_events", "plugin:window|create",
        "plugin:window|destroy", "plugin:window|center", "plugin:window|set_title", "plugin:event|listen "}) {
    for (const auto* window : kWindows) {
      EXPECT_FALSE(runs(key, window)) << key << " from " << window;
    }
  }
}

TEST_F(Grants, AWindowOutsideTheCapabilityGetsProgramCommandsOnly) {
  EXPECT_TRUE(runs("hide_overlay", "visualizer"));
  EXPECT_TRUE(runs("hide_overlay", "tooltip"));
  for (const auto* window : {"visualizer", "Settings", "settings ", ""}) {
    EXPECT_FALSE(runs("plugin:event|listen", window)) << window;
  }
}

TEST_F(Grants, AGrantedCommandNoPlugInHasIsNotFound) {
  for (const auto* key : {"plugin:menu|new", "plugin:tray|set_icon", "plugin:image|rgba", "plugin:path|join",
                          "plugin:resources|close"}) {
    const auto answer = app_.invoke(key, framework::Json::object(), "settings").answer();
    ASSERT_FALSE(answer) << key;
    EXPECT_EQ(answer.error(), "Command " + std::string(key) + " not found");
  }
}

TEST(AppGrantsTest, EveryGrantIsForTheFourWindowsAlike) {
  auto grants = app_context::permission_grants();
  EXPECT_EQ(fixtures::PermissionGrantsAccess::command_count(grants), 101u);
  for (auto label : {"onboarding", "overlay", "settings", "tooltip"}) {
    for (auto command : {"plugin:event|listen", "plugin:window|close", "plugin:window|internal_toggle_maximize",
                         "plugin:process|restart", "plugin:updater|download_and_install"}) {
      EXPECT_TRUE(grants.allows(command, label)) << command << " " << label;
    }
    for (auto command : {"plugin:shell|open", "plugin:log|log", "plugin:global-shortcut|register",
                         "plugin:window|set_always_on_top", "plugin:window|set_ignore_cursor_events",
                         "plugin:window|maximize", "plugin:window|create", "get_settings"}) {
      EXPECT_FALSE(grants.allows(command, label)) << command << " " << label;
    }
  }
  EXPECT_FALSE(grants.allows("plugin:event|listen", "Settings"));
  EXPECT_FALSE(grants.allows("plugin:event|listen", "settings-2"));
}

}  // namespace
}  // namespace velloran::tests
