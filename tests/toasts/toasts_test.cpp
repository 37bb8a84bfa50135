#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

#include "child_process.h"
#include "eventually.h"
#include "log_capture.h"
#include "notifications.h"
#include "os/linux/libnotify_toast_notifier.h"
#include "os/sim/sim_toast_notifier.h"
#include "session_bus.h"
#include "temp_dir.h"
#include "support/log.h"
#include "whole_file_bytes.h"

namespace velloran::notifications {
namespace {

using os::sim::SimToast;

class Toasts : public ::testing::Test {
 protected:
  Toasts() { set_toast_notifier(sim_); }
  ~Toasts() override { set_toast_notifier(nullptr); }
  std::shared_ptr<os::sim::SimToastNotifier> sim_ = std::make_shared<os::sim::SimToastNotifier>();
  fixtures::ScopedLogCapture logs_;
};

TEST_F(Toasts, PrimaryThenFallbackThenBothTexts) {
  struct Case {
    bool primary_fails, fallback_fails;
    std::vector<SimToast> shown;
    std::size_t warnings;
    std::optional<std::string> error;
  };
  const std::string fallback(kFallbackAppId);
  const Case cases[] = {
      {false, false, {{"com.marvolen.app", "Copied", "a<b & c"}}, 0, std::nullopt},
      {true, false, {{fallback, "Copied", "a<b & c"}}, 1, std::nullopt},
      {true, true, {}, 1,
       "toast error: primary app id 'com.marvolen.app' failed: not registered; fallback failed: disabled"},
  };
  for (const auto& c : cases) {
    sim_ = std::make_shared<os::sim::SimToastNotifier>();
    set_toast_notifier(sim_);
    logs_->clear();
    if (c.primary_fails) sim_->fail_for("com.marvolen.app", "not registered");
    if (c.fallback_fails) sim_->fail_for(fallback, "disabled");
    auto result = show_notification_forward("Copied", "a<b & c");
    EXPECT_EQ(result.has_value(), !c.error);
    if (c.error) {
      EXPECT_EQ(result.error(), *c.error);
    }
    EXPECT_EQ(sim_->shown(), c.shown);
    auto warnings = logs_->messages(log::Level::Warn, "marvolen::notifications");
    ASSERT_EQ(warnings.size(), c.warnings);
    if (c.warnings) {
      EXPECT_EQ(warnings[0], "libnotify toast with app id 'com.marvolen.app' failed: not registered. Falling back to "
                             "the toast without a desktop entry");
    }
  }
}

// A toast the caller cannot answer for leaves its failure in the log, and nothing when shown.
TEST_F(Toasts, AToastNobodyAnswersForLogsItsFailure) {
  for (const bool fails : {false, true}) {
    logs_->clear();
    if (fails) set_toast_notifier(nullptr);
    show_notification_or_log("Error", "The dictation could not be saved: disk full");
    const auto warnings = logs_->messages(log::Level::Warn, "marvolen::notifications");
    if (!fails) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    ASSERT_EQ(warnings.size(), 2u);  // the primary attempt's own, then the toast's
    EXPECT_EQ(warnings[1], "Toast 'Error' was not shown: toast error: primary app id 'com.marvolen.app' failed: no "
                           "toast notifier is available; fallback failed: no toast notifier is available");
  }
  EXPECT_EQ(sim_->shown().size(), 1u);
}

// A private bus with a scripted notification server.
class NotificationServer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bus = fixtures::SessionBus::start();
    ASSERT_TRUE(bus.has_value()) << bus.error();
    bus_.emplace(std::move(*bus));
    for (const auto& [name, value] : bus_->environment()) setenv(name.c_str(), value.c_str(), 1);
  }
  void start_server(const std::string& capabilities) {
    auto server = fixtures::ChildProcess::start(
        {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-p",
         "{\"capabilities\": \"" + capabilities + "\"}"},
        bus_->environment());
    ASSERT_TRUE(server.has_value()) << server.error();
    server_.emplace(std::move(*server));
    ASSERT_TRUE(fixtures::eventually([&] { return mock_call("GetCalls").has_value(); }, fixtures::slow::kProgramStart));
  }
  // A method of the mock's control interface through gdbus; its printed answer.
  std::optional<std::string> mock_call(const std::string& method, const std::vector<std::string>& args = {}) {
    fixtures::TempDir out("gdbus");
    std::vector<std::string> argv{"sh", "-c", "exec \"$@\" > " + (out.path() / "out").string() + " 2>/dev/null", "sh",
                                  "gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                                  "--object-path", "/org/freedesktop/Notifications", "--method",
                                  "org.freedesktop.DBus.Mock." + method};
    argv.insert(argv.end(), args.begin(), args.end());
    auto rc = fixtures::run_program(argv, bus_->environment());
    if (!rc || *rc != 0) return std::nullopt;
    return fixtures::file_text(out.path() / "out");
  }
  void replace_notify(const std::string& code) {
    ASSERT_TRUE(mock_call("AddMethod", {"org.freedesktop.Notifications", "Notify", "susssasa{sv}i", "u", code}));
  }
  std::string calls() { return mock_call("GetCalls").value_or(""); }

  std::optional<fixtures::SessionBus> bus_;
  std::optional<fixtures::ChildProcess> server_;
  fixtures::ScopedLogCapture logs_;
};

TEST_F(NotificationServer, MessageIsEscapedOnlyForMarkupServers) {
  struct Case {
    std::string capabilities;
    std::string sent;
  };
  const Case cases[] = {{"body body-markup", "'a&lt;b &amp; c'"}, {"body", "'a<b & c'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capabilities);
    start_server(c.capabilities);
    {
      auto notifier = std::make_shared<os::linux_os::LibnotifyToastNotifier>();
      set_toast_notifier(notifier);
      auto shown = show_notification("Title <b>", "a<b & c");
      EXPECT_TRUE(shown.has_value()) << shown.error();
      set_toast_notifier(nullptr);
    }
    auto log = calls();
    EXPECT_NE(log.find("'Notify'"), std::string::npos) << log;
    EXPECT_NE(log.find("'Velloran'"), std::string::npos) << log;
    EXPECT_NE(log.find("'Title <b>'"), std::string::npos) << log;
    EXPECT_NE(log.find(c.sent), std::string::npos) << log;
    EXPECT_NE(log.find("'desktop-entry': <'com.marvolen.app'>"), std::string::npos) << log;
    server_.reset();
  }
}

TEST_F(NotificationServer, RefusedIdentifierFallsBackWithoutHint) {
  start_server("body");
  replace_notify(
      "if 'desktop-entry' in args[6]:\n"
      "    raise dbus.exceptions.DBusException('unknown application', name='org.freedesktop.DBus.Error.InvalidArgs')\n"
      "ret = dbus.UInt32(9)");
  auto notifier = std::make_shared<os::linux_os::LibnotifyToastNotifier>();
  set_toast_notifier(notifier);
  EXPECT_TRUE(show_notification("Copied", "Transcription copied to clipboard").has_value());
  set_toast_notifier(nullptr);
  auto warnings = logs_->messages(log::Level::Warn, "marvolen::notifications");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("unknown application"), std::string::npos) << warnings[0];
  auto log = calls();
  const auto first = log.find("'Notify'");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find("'Notify'", first + 1), std::string::npos) << log;
}

TEST_F(NotificationServer, NoServerGivesBothFailures) {
  auto notifier = std::make_shared<os::linux_os::LibnotifyToastNotifier>();
  set_toast_notifier(notifier);
  auto shown = show_notification("Error", "Insert failed: x");
  set_toast_notifier(nullptr);
  ASSERT_FALSE(shown.has_value());
  EXPECT_TRUE(shown.error().starts_with("toast error: primary app id 'com.marvolen.app' failed: ")) << shown.error();
  EXPECT_NE(shown.error().find("; fallback failed: "), std::string::npos);
}

TEST_F(NotificationServer, SilentServerTimesOutEachAttempt) {
  start_server("body");
  replace_notify("import time\ntime.sleep(3)\nret = dbus.UInt32(1)");
  auto notifier = std::make_shared<os::linux_os::LibnotifyToastNotifier>();
  set_toast_notifier(notifier);
  auto shown = show_notification("Copied", "x");
  set_toast_notifier(nullptr);
  ASSERT_FALSE(shown.has_value());
  const std::string timeout = "the notification server did not answer within 1000 ms";
  EXPECT_EQ(shown.error(), "toast error: primary app id 'com.marvolen.app' failed: " + timeout +
                               "; fallback failed: " + timeout);
}

// Slower than our wait, but it answers: the attempt given up on is the one toast, and the
// fallback does not show a second.
TEST_F(NotificationServer, ALateAnswerIsTheOneToast) {
  start_server("body");
  replace_notify("import time\ntime.sleep(1.5)\nret = dbus.UInt32(7)");
  auto notifier = std::make_shared<os::linux_os::LibnotifyToastNotifier>();
  set_toast_notifier(notifier);
  auto shown = show_notification("Copied", "Transcription copied to clipboard");
  set_toast_notifier(nullptr);
  notifier.reset();  // the worker has finished every request it took
  EXPECT_TRUE(shown.has_value()) << shown.error();
  auto log = calls();
  const auto first = log.find("'Notify'");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("'Notify'", first + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace velloran::notifications
