#include <gtest/gtest.h>

#include "log_capture.h"
#include "os/sim/sim_desktop.h"
#include "platform/windows/autostart.h"
#include "support/expected.h"
#include "support/log.h"
#include "support/utf16.h"

namespace velloran::platform::windows {
namespace {

using os::RegistryError;
using os::RegistryFailure;
using os::sim::RegistryOperation;
using os::RegistryString;
using os::RegistryStringKind;
using os::sim::SimRegistryData;

const std::string kRun(os::kRunKey);
constexpr std::string_view kTarget = "marvolen::platform::windows::autostart";

class AutostartSim : public ::testing::Test {
 protected:
  AutostartSim() {
    desktop_.registry().create_key(kRun);
    desktop_.process().set_current_exe(std::filesystem::path("C:/Program Files/Velloran/velloran.exe"));
  }
  void put(std::string name, std::string text) { desktop_.registry().set(kRun, std::move(name), std::move(text)); }
  std::optional<std::string> text(const std::string& name) {
    auto data = desktop_.registry().data(kRun, name);
    if (!data) return std::nullopt;
    return support::utf16_to_utf8_lossy(std::get<RegistryString>(*data).units);
  }
  std::vector<std::string> info() { return logs_->messages(log::Level::Info, kTarget); }
  os::Facilities facilities() const { return desktop_.facilities(); }

  os::sim::SimDesktop desktop_;
  fixtures::ScopedLogCapture logs_;
};

TEST_F(AutostartSim, EnableWritesQuotedPathAndRemovesLegacyValue) {
  put("Marvolen", "\"C:/old/marvolen.exe\"");
  ASSERT_TRUE(set_autostart(facilities(), true).has_value());
  EXPECT_EQ(text("Velloran"), "\"C:/Program Files/Velloran/velloran.exe\"");
  EXPECT_EQ(text("Marvolen"), std::nullopt);
  EXPECT_EQ(info(), (std::vector<std::string>{
                        "[AUTOSTART] Removed legacy autostart registry value: Marvolen",
                        "[AUTOSTART] Enabled auto-start under 'Velloran': \"C:/Program Files/Velloran/velloran.exe\""}));
  EXPECT_EQ(desktop_.registry().open_handles(), 0);
}

TEST_F(AutostartSim, FailedLegacyCleanUpOnlyWarns) {
  put("Marvolen", "\"x\"");
  desktop_.registry().fail(RegistryOperation::Delete, kRun, "Marvolen", {RegistryError::Other, "Broken. (os error 1)"});
  ASSERT_TRUE(set_autostart(facilities(), true).has_value());
  EXPECT_TRUE(text("Velloran").has_value());
  EXPECT_EQ(logs_->messages(log::Level::Warn, kTarget),
            (std::vector<std::string>{"[AUTOSTART] Could not clean legacy autostart value 'Marvolen': Platform error: "
                                      "Failed to delete autostart registry value 'Marvolen': Broken. (os error 1)"}));
}

TEST_F(AutostartSim, DisableReportsWhetherAnythingWasRemoved) {
  struct Case {
    std::vector<std::string> present;
    std::string line;
  };
  const Case cases[] = {
      {{"Velloran", "Marvolen"}, "[AUTOSTART] Disabled auto-start"},
      {{"Marvolen"}, "[AUTOSTART] Disabled auto-start"},
      {{}, "[AUTOSTART] Auto-start was already disabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " with " + std::to_string(c.present.size()) + " values");
    for (const auto& name : c.present) put(name, "\"p\"");
    logs_->clear();
    ASSERT_TRUE(set_autostart(facilities(), false).has_value());
    EXPECT_EQ(text("Velloran"), std::nullopt);
    EXPECT_EQ(text("Marvolen"), std::nullopt);
    EXPECT_EQ(info(), std::vector<std::string>{c.line});
  }
}

TEST_F(AutostartSim, FailedFirstDeletionStopsDisabling) {
  put("Velloran", "\"p\"");
  put("Marvolen", "\"p\"");
  desktop_.registry().fail(RegistryOperation::Delete, kRun, "Velloran", {RegistryError::Other, "Nope. (os error 5)"});
  auto result = set_autostart(facilities(), false);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "Platform error: Failed to delete autostart registry value 'Velloran': Nope. (os error 5)");
  EXPECT_TRUE(text("Marvolen").has_value());
}

TEST_F(AutostartSim, StatusFollowsTheRegisteredCommand) {
  const std::string exe = "C:/Program Files/Velloran/velloran.exe";
  struct Case {
    std::optional<std::string> current, legacy;
    AutostartStatus expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {}},
      {"\"" + exe + "\"", std::nullopt, {exe, true, true, false}},
      {std::nullopt, "\"" + exe + "\"", {exe, true, true, true}},
      {"  \"" + exe + "\" --hidden  ", std::nullopt, {exe, true, true, false}},
      {exe + " --hidden", std::nullopt, {exe + " --hidden", true, false, false}},
      {"\"C:/PROGRAM FILES/velloran/VELLORAN.EXE\"", std::nullopt, {"C:/PROGRAM FILES/velloran/VELLORAN.EXE", true, true, false}},
      {"\"\"", std::nullopt, {std::nullopt, true, false, false}},
      {"\"   \" x", std::nullopt, {std::nullopt, true, false, false}},
      {"\"C:/Program Files/Velloran/velloran.exe", std::nullopt, {exe, true, true, false}},
      {"", std::nullopt, {std::nullopt, true, false, false}},
      {"   ", std::nullopt, {std::nullopt, true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current.value_or("-") + " / " + c.legacy.value_or("-"));
    desktop_.registry().remove(kRun, "Velloran");
    desktop_.registry().remove(kRun, "Marvolen");
    if (c.current) put("Velloran", *c.current);
    if (c.legacy) put("Marvolen", *c.legacy);
    auto status = read_autostart_status(facilities());
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_EQ(*status, c.expected);
  }
}

TEST_F(AutostartSim, OnlyAsciiLettersIgnoreCase) {
  desktop_.process().set_current_exe(std::filesystem::path("/opt/Übung/velloran"));
  put("Velloran", "\"/opt/übung/velloran\"");
  EXPECT_FALSE(read_autostart_status(facilities())->path_matches_current_exe);
  put("Velloran", "\"/OPT/Übung/VELLORAN\"");
  EXPECT_TRUE(read_autostart_status(facilities())->path_matches_current_exe);
}

TEST_F(AutostartSim, LegacyDetectionIsLogged) {
  put("Marvolen", "\"x\"");
  ASSERT_TRUE(is_autostart_enabled(facilities()).value());
  EXPECT_EQ(info(), std::vector<std::string>{"[AUTOSTART] Legacy autostart registry value detected: Marvolen"});
}

TEST_F(AutostartSim, StringKindsAreDecoded) {
  struct Case {
    RegistryStringKind kind;
    std::u16string units;
    std::string expected;
  };
  const Case cases[] = {
      {RegistryStringKind::String, u"\"a\"", "\"a\""},
      {RegistryStringKind::ExpandString, u"\"%APP%\"\0\0", "\"%APP%\""},
      {RegistryStringKind::MultiString, std::u16string(u"\"b\"\0\0", 5), "\"b\""},
      {RegistryStringKind::String, std::u16string{u'"', char16_t(0xD800), u'"'}, "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    desktop_.registry().set_data(kRun, "Velloran", RegistryString{c.kind, c.units});
    auto key = desktop_.registry().open_key(os::RegistryHive::CurrentUser, kRun, os::RegistryRights::Query);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(read_autostart_registry_value(**key, "Velloran").value(), c.expected);
  }
}

TEST_F(AutostartSim, FailuresCarryTheirContext) {
  struct Case {
    std::string name;
    std::function<void(os::sim::SimDesktop&)> arrange;
    std::function<AppResult<void>(const os::Facilities&)> call;
    std::string message;
  };
  auto status = [](const os::Facilities& f) -> AppResult<void> {
    auto s = read_autostart_status(f);
    if (!s) return forward_error(s);
    return {};
  };
  auto enable = [](const os::Facilities& f) { return set_autostart(f, true); };
  const Case cases[] = {
      {"number under the current name",
       [](auto& d) { d.registry().set_data(kRun, "Velloran", SimRegistryData(std::uint32_t{1})); }, status,
       "Platform error: Failed to query autostart registry value 'Velloran': "},
      {"missing run key", [](auto& d) { d.registry().fail(RegistryOperation::Open, kRun, "", {RegistryError::NotFound, "gone"}); },
       enable, "Platform error: Failed to open Run registry key: gone"},
      {"missing run key on status",
       [](auto& d) { d.registry().fail(RegistryOperation::Open, kRun, "", {RegistryError::NotFound, "gone"}); }, status,
       "Platform error: Failed to open Run registry key: gone"},
      {"no executable path", [](auto& d) { d.process().set_current_exe(std::unexpected(std::string("lost"))); }, enable,
       "Platform error: Failed to get executable path: lost"},
      {"no executable path on status", [](auto& d) { d.process().set_current_exe(std::unexpected(std::string("lost"))); },
       status, "Platform error: Failed to get executable path: lost"},
      {"refused write",
       [](auto& d) { d.registry().fail(RegistryOperation::Set, kRun, "Velloran", {RegistryError::Other, "full"}); }, enable,
       "Platform error: Failed to set registry value: full"},
      {"unreadable legacy value",
       [](auto& d) { d.registry().fail(RegistryOperation::Query, kRun, "Marvolen", {RegistryError::Other, "bad"}); },
       status, "Platform error: Failed to query autostart registry value 'Marvolen': bad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os::sim::SimDesktop desktop;
    desktop.registry().create_key(kRun);
    c.arrange(desktop);
    auto result = c.call(desktop.facilities());
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with(c.message)) << result.error().message();
    EXPECT_EQ(result.error().kind(), AppError::Kind::Platform);
    EXPECT_EQ(desktop.registry().open_handles(), 0);
  }
}

}  // namespace
}  // namespace velloran::platform::windows
