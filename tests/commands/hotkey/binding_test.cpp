// change_binding, reset_binding, suspend_binding and resume_binding on the real settings file
// and the real hook.

#include <string>

#include "glue_fixture.h"
#include "commands/hotkey/binding_commands.h"
#include "log_capture.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using platform::windows::parse_hotkey;
using commands::hotkey::to_json;

settings::AppSettings with_hotkey(std::string hotkey) {
  settings::AppSettings settings;
  settings.hotkey = std::move(hotkey);
  return settings;
}

const std::string kRefused = "Failed to apply hotkey 'Bogus' in InputHookManager";

struct ChangeCase {
  const char* name;
  std::string new_binding;
  int refuse_saves_from;
  std::string answer;
  std::optional<std::string> file_hotkey;  // none: the file was never written
  std::string memory_hotkey;
  std::string hook_hotkey;  // after resume_binding, which puts what memory holds on the hook
};

const ChangeCase kChanges[] = {
    {"Blank", "  \t ", 0, R"({"success":false,"binding":null,"error":"Hotkey cannot be empty"})", std::nullopt, "F9",
     "F9"},
    {"Accepted", "Ctrl+Shift+K", 0,
     R"({"success":true,"binding":{"id":"main","current_binding":"Ctrl+Shift+K","default_binding":"RightCtrl"},"error":null})",
     "Ctrl+Shift+K", "Ctrl+Shift+K", "Ctrl+Shift+K"},
    {"RefusedByTheHook", "Bogus", 0,
     R"({"success":false,"binding":null,"error":"Failed to apply hotkey in runtime: )" + kRefused + R"("})", "F9",
     "F9", "F9"},
    // Memory keeps what the file holds; the hook refuses it and keeps the old hotkey.
    {"RollbackSaveFails", "Bogus", 2,
     R"({"success":false,"binding":null,"error":"Failed to apply hotkey in runtime: )" + kRefused +
         R"(. Rollback failed: Failed to rollback settings: Settings error: disk refused"})",
     "Bogus", "Bogus", "F9"},
    {"SaveFails", "Ctrl+Shift+K", 1,
     R"({"success":false,"binding":null,"error":"Failed to update settings: Settings error: disk refused"})",
     std::nullopt, "F9", "F9"},
};

class ChangeBinding : public GlueFixture, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeBinding, AnswersAndLeavesFileMemoryAndHookAgreeingWithTheAnswer) {
  const ChangeCase& c = GetParam();
  start({.settings = with_hotkey("F9")});
  refuse_saves_from_ = c.refuse_saves_from;

  auto answer = commands::hotkey::change_binding(*state_, c.new_binding);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(to_json(*answer).dump(), c.answer);

  auto file = file_settings();
  EXPECT_EQ(file ? std::optional(file->hotkey) : std::nullopt, c.file_hotkey);
  EXPECT_EQ(memory_settings().hotkey, c.memory_hotkey);
  // The pages resume after a failed change: the hook then follows what memory holds, if it can.
  EXPECT_EQ(commands::hotkey::resume_binding(*state_).has_value(), c.hook_hotkey == c.memory_hotkey);
  EXPECT_EQ(hook_state().current_hotkey(), parse_hotkey(c.hook_hotkey));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeBinding, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

class Bindings : public GlueFixture {};

TEST_F(Bindings, ResetGoesBackToRightCtrlAlsoWhenAlreadyThere) {
  start({.settings = with_hotkey("F9")});
  for (int round = 0; round < 2; ++round) {
    auto answer = commands::hotkey::reset_binding(*state_);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->success) << answer->error.value_or("");
    EXPECT_EQ(answer->binding->current_binding, "RightCtrl");
    EXPECT_EQ(file_settings()->hotkey, "RightCtrl");
    EXPECT_EQ(hook_state().current_hotkey(), parse_hotkey("RightCtrl"));
  }
}

TEST_F(Bindings, SuspendAndResumeMoveOnlyTheHook) {
  start({.settings = with_hotkey("F9")});
  ASSERT_TRUE(commands::hotkey::suspend_binding(*state_).has_value());
  EXPECT_EQ(hook_state().current_hotkey(), std::nullopt);
  EXPECT_EQ(memory_settings().hotkey, "F9");
  ASSERT_TRUE(commands::hotkey::resume_binding(*state_).has_value());
  EXPECT_EQ(hook_state().current_hotkey(), parse_hotkey("F9"));
  EXPECT_EQ(saves_, 0);
  EXPECT_FALSE(file_settings().has_value());
}

// A page may send a hotkey of any size; the hook refuses it and the log takes it bounded.
TEST_F(Bindings, AHotkeyOfAnySizeIsLoggedBounded) {
  start({.settings = with_hotkey("F9")});
  for (const std::string& binding : {std::string(4 << 20, 'x'), "Ctrl+" + std::string(4 << 20, 'x')}) {
    fixtures::ScopedLogCapture capture(log::Level::Trace);
    ASSERT_TRUE(commands::hotkey::change_binding(*state_, binding).has_value());
    for (const auto& record : capture->records())
      EXPECT_LT(record.message.size(), 16u * 1024) << record.message.substr(0, 80);
  }
}

}  // namespace
}  // namespace velloran::testing
