// A settings.json the real program cannot read at start, here a named pipe with nothing at its
// other end: the start is not held up, the user is told why the defaults are in use, and the
// pipe stays where it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "desktop_session.h"
#include "notification_server.h"

namespace velloran::fixtures {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(UnreadableSettingsTest, ANamedPipeIsToldAndLeftAsItIs) {
  auto session = DesktopSession::start(onboarded_session(true, false));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  const fs::path file = desktop.data_dir() / "settings.json";
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto toasts = NotificationServer::start(desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"));
  ASSERT_TRUE(toasts) << toasts.error();

  ASSERT_TRUE(desktop.start_program());
  ASSERT_TRUE(desktop.wait_until_program_runs()) << "the start was held up";
  EXPECT_TRUE((*toasts)->wait_for_text("cannot be read (Not a regular file but a named pipe); it stays as it is.", 60s))
      << describe_notifications((*toasts)->shown());
  EXPECT_TRUE(fs::is_fifo(file));
  EXPECT_FALSE(fs::exists(desktop.data_dir() / "settings.json.corrupt"));
  EXPECT_EQ(desktop.stop_program(), 0);
  EXPECT_TRUE(fs::is_fifo(file));
}

}  // namespace
}  // namespace velloran::fixtures
