// The shared desktop of the end-to-end tests, with the program running in it.

#include "desktop_session.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace velloran::fixtures {
namespace {

TEST(DesktopSessionTest, TheProgramRunsInItAndSigtermEndsItWithZero) {
  auto session = DesktopSession::start(onboarded_session(true, true));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  ASSERT_TRUE(desktop.start_program());
  ASSERT_TRUE(desktop.wait_until_program_runs());
  EXPECT_EQ(desktop.stop_program(), 0);
}

// An item that names only its object path is found at the bus name it called from.
TEST(DesktopSessionTest, TheTrayWatcherRecordsWhereARegisteredItemLives) {
  auto session = DesktopSession::start();
  ASSERT_TRUE(session) << session.error();
  GError* error = nullptr;
  GDBusConnection* item = g_dbus_connection_new_for_address_sync(
      (*session)->environment().at("DBUS_SESSION_BUS_ADDRESS").c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(item, nullptr) << error->message;
  GVariant* reply = g_dbus_connection_call_sync(
      item, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
      "RegisterStatusNotifierItem", g_variant_new("(s)", "/org/test/Item"), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
      nullptr, &error);
  ASSERT_NE(reply, nullptr) << error->message;
  g_variant_unref(reply);

  auto registered = (*session)->tray_watcher().wait_for_item();
  ASSERT_TRUE(registered);
  EXPECT_EQ(*registered, (StatusNotifierItemAddress{g_dbus_connection_get_unique_name(item), "/org/test/Item"}));
  g_object_unref(item);
}

}  // namespace
}  // namespace velloran::fixtures
