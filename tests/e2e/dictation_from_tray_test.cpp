// The program as the user meets it: in the tray of its own desktop, a push-to-talk dictation
// with Right Ctrl into a text window, the history row with its recording, and the tray menu
// read and clicked over dbusmenu.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "desktop_session.h"
#include "eventually.h"
#include "managers/history/history_manager.h"
#include "support/clock.h"
#include "typing_target.h"
// Xlib's macros last: they clash with names in the headers above.
#include "xclip.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velloran::fixtures {
namespace {

using namespace std::chrono_literals;

std::vector<float> one_second_tone() {
  std::vector<float> samples(PulseDaemon::kMicrophoneRate);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / PulseDaemon::kMicrophoneRate));
  return samples;
}

// The test's own connection to the private bus.
class BusClient {
 public:
  explicit BusClient(const std::string& address) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
  }
  ~BusClient() {
    if (connection_) g_object_unref(connection_);
  }
  // The reply, or null with a test failure.
  GVariant* call(const StatusNotifierItemAddress& at, const std::string& path, const char* interface,
                 const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection_, at.bus_name.c_str(), path.c_str(), interface, method,
                                                  args, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (error) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return reply;
  }

 private:
  GDBusConnection* connection_ = nullptr;
};

struct MenuEntry {
  int id;
  std::string label;
  bool separator;
};

std::vector<MenuEntry> top_level_entries(GVariant* layout_reply) {
  std::vector<MenuEntry> entries;
  guint revision = 0;
  GVariant* root = nullptr;
  g_variant_get(layout_reply, "(u@(ia{sv}av))", &revision, &root);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* properties = nullptr;
    GVariant* grandchildren = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &id, &properties, &grandchildren);
    MenuEntry entry{id, "", false};
    const gchar* text = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
    if (g_variant_lookup(properties, "type", "&s", &text)) entry.separator = std::string(text) == "separator";
    entries.push_back(entry);
    g_variant_unref(grandchildren);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  return entries;
}

void press_right_ctrl(Display* display, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_R), down ? True : False, CurrentTime);
  XFlush(display);
}

TEST(DictationFromTrayTest, DictateCopyFromTheTrayAndQuit) {
  auto session = DesktopSession::start(onboarded_session(true, true));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  ASSERT_TRUE(desktop.start_program());
  ASSERT_TRUE(desktop.wait_until_program_runs());
  auto item = desktop.tray_watcher().wait_for_item();
  ASSERT_TRUE(item) << "the tray item never registered";

  testing::TypingTarget target(desktop.display_name(), "Gedit");
  Display* keys = XOpenDisplay(desktop.display_name().c_str());
  ASSERT_NE(keys, nullptr);
  press_right_ctrl(keys, true);
  ASSERT_TRUE(desktop.feed_microphone(one_second_tone()));
  press_right_ctrl(keys, false);
  XCloseDisplay(keys);

  std::vector<managers::history::TranscriptionRecord> rows;
  ASSERT_TRUE(eventually(
      [&] {
        auto history = managers::history::HistoryManager::create(desktop.data_dir() / "history.db",
                                                                 support::SystemClock::instance());
        if (!history) return false;
        auto recent = history->get_recent(10, 0);
        if (recent) rows = *recent;
        return !rows.empty();
      },
      slow::kRecognition))
      << "no history row";
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows.front();
  const std::filesystem::path recording = row.audio_file_path;
  EXPECT_EQ(recording.extension(), ".opus");
  const auto audio = (desktop.data_dir() / "audio").string() + "/";
  EXPECT_TRUE(recording.string().starts_with(audio)) << recording;
  EXPECT_TRUE(std::filesystem::exists(recording)) << recording;
  auto metadata = recording;
  EXPECT_TRUE(std::filesystem::exists(metadata.replace_extension(".json"))) << metadata;
  // Insertion ends the text with a blank, so the next dictation does not run into it.
  EXPECT_TRUE(eventually([&] { return target.typed() == row.text + " "; }, slow::kDesktop))
      << "typed: " << target.typed() << " row: " << row.text;

  BusClient bus(desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"));
  GVariant* menu_property = bus.call(*item, item->object_path, "org.freedesktop.DBus.Properties", "Get",
                                     g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
  ASSERT_NE(menu_property, nullptr);
  GVariant* boxed_path = nullptr;
  g_variant_get(menu_property, "(v)", &boxed_path);
  const std::string menu_path = g_variant_get_string(boxed_path, nullptr);
  g_variant_unref(boxed_path);
  g_variant_unref(menu_property);

  GVariant* layout = bus.call(*item, menu_path, "com.canonical.dbusmenu", "GetLayout",
                              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr);
  const auto entries = top_level_entries(layout);
  g_variant_unref(layout);
  ASSERT_EQ(entries.size(), 5u);
  const char* labels[] = {"Settings", "History", "Copy Last Transcription", "", "Quit"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].label, labels[i]) << i;
    EXPECT_EQ(entries[i].separator, i == 3) << i;
  }

  auto click = [&](const MenuEntry& entry) {
    GVariant* reply = bus.call(*item, menu_path, "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u));
    if (reply) g_variant_unref(reply);
  };
  click(entries[2]);
  EXPECT_TRUE(eventually([&] { return testing::xclip_paste(desktop.display_name()) == row.text; }, slow::kProgramStart))
      << "the clipboard does not hold the row's text";
  click(entries[4]);
  EXPECT_EQ(desktop.wait_for_program(), 0);
}

}  // namespace
}  // namespace velloran::fixtures
