#include "framework/gtk/theme_notices.h"

#include <gio/gio.h>

#include <memory>
#include <system_error>
#include <utility>

#include "framework/gtk/log_targets.h"
#include "support/log.h"

namespace velloran::framework::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr int kAnswerLimitMs = 5000;

// A setting's value, however deeply the portal wrapped it (older ones answer a variant in a
// variant); anything but a number is no preference.
int scheme_of(GVariant* value) {
  GVariant* held = g_variant_ref(value);
  while (g_variant_is_of_type(held, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(held);
    g_variant_unref(held);
    held = inner;
  }
  int scheme = 0;
  if (g_variant_is_of_type(held, G_VARIANT_TYPE_UINT32)) scheme = int(g_variant_get_uint32(held));
  else if (g_variant_is_of_type(held, G_VARIANT_TYPE_INT32)) scheme = g_variant_get_int32(held);
  g_variant_unref(held);
  return scheme == 1 || scheme == 2 ? scheme : 0;
}

// The file's folder when it exists, else the nearest folder above it that does.
std::filesystem::path nearest_existing_folder(const std::filesystem::path& file) {
  std::error_code error;
  auto folder = file.parent_path();
  while (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    auto above = folder.parent_path();
    if (above == folder) break;
    folder = std::move(above);
  }
  return folder;
}

}  // namespace

struct ThemeNotices::Watch {
  ThemeNotices* owner;
  std::filesystem::path file;
  GFileMonitor* monitor = nullptr;
  // What the monitor is on: the file, or the nearest existing folder above its missing one.
  std::filesystem::path watched;

  ~Watch() {
    if (GFileMonitor* ended = stop()) g_object_unref(ended);
  }
  // Leaves the monitor silent and hands it back to be released.
  GFileMonitor* stop() {
    if (!monitor) return nullptr;
    g_signal_handlers_disconnect_by_data(monitor, this);
    g_file_monitor_cancel(monitor);
    return std::exchange(monitor, nullptr);
  }
  // Watching the file follows its folder: an editor's replacement and a first creation count.
  bool start(GError** error);
};

struct ThemeNotices::Calls {
  static bool cancelled(GError* error) {
    const bool was = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (was) g_error_free(error);
    return was;
  }
  static void bus_ready(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &error);
    // A cancelled call may outlive the notices: touch nothing of them.
    if (cancelled(error)) return;
    if (!connection) {
      log::info(kGtkLogTarget, "No session bus: the desktop's colour scheme is not followed ({})", error->message);
      g_error_free(error);
      return;
    }
    static_cast<ThemeNotices*>(data)->connected(connection);
  }
  static void read_answered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error)) return;
    // No portal, or one without the setting: no preference, and its signal may still come.
    if (!reply) {
      g_error_free(error);
      return;
    }
    GVariant* value = g_variant_get_child_value(reply, 0);
    static_cast<ThemeNotices*>(data)->scheme_read(scheme_of(value));
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  static void setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (g_str_equal(space, kAppearance) && g_str_equal(key, kColorScheme))
      static_cast<ThemeNotices*>(data)->scheme_read(scheme_of(value));
    g_variant_unref(value);
  }
  static void file_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
    // A write in progress ends with its done hint; only that one counts.
    if (event == G_FILE_MONITOR_EVENT_CHANGED || event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED ||
        event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT)
      return;
    static_cast<Watch*>(data)->owner->notify();
  }
  static gboolean release_later(gpointer monitor) {
    g_object_unref(monitor);
    return G_SOURCE_REMOVE;
  }
  static void folder_above_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    if (nearest_existing_folder(watch.file) == watch.watched) return;
    // A folder on the way down appeared: watch from there; the file may already be in it. The
    // monitor whose signal this is goes once the signal is over.
    g_idle_add_full(G_PRIORITY_DEFAULT, release_later, watch.stop(), nullptr);
    GError* error = nullptr;
    if (!watch.start(&error)) {
      log::warn(kGtkLogTarget, "Cannot follow {} any more: {}", watch.file.string(), error ? error->message : "no monitor");
      if (error) g_error_free(error);
      return;
    }
    std::error_code missing;
    if (std::filesystem::exists(watch.file, missing)) watch.owner->notify();
  }
};

bool ThemeNotices::Watch::start(GError** error) {
  const auto folder = nearest_existing_folder(file);
  const bool above = folder != file.parent_path();
  watched = above ? folder : file;
  GFile* target = g_file_new_for_path(watched.c_str());
  monitor = above ? g_file_monitor_directory(target, G_FILE_MONITOR_WATCH_MOVES, nullptr, error)
                  : g_file_monitor_file(target, G_FILE_MONITOR_WATCH_MOVES, nullptr, error);
  g_object_unref(target);
  if (!monitor) return false;
  g_signal_connect(monitor, "changed", above ? G_CALLBACK(Calls::folder_above_changed) : G_CALLBACK(Calls::file_changed),
                   this);
  return true;
}

ThemeNotices::ThemeNotices() : cancellable_(g_cancellable_new()) {
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_, Calls::bus_ready, this);
}

ThemeNotices::~ThemeNotices() {
  g_cancellable_cancel(cancellable_);
  g_clear_object(&cancellable_);
  watches_.clear();
  if (connection_) {
    if (signal_) g_dbus_connection_signal_unsubscribe(connection_, signal_);
    g_clear_object(&connection_);
  }
}

std::optional<bool> ThemeNotices::prefers_dark() const {
  const int scheme = scheme_.load();
  if (scheme == 0) return std::nullopt;
  return scheme == 1;
}

bool ThemeNotices::follow(const std::filesystem::path& settings_file, std::function<void()> changed) {
  if (settings_file.empty()) return false;
  std::error_code unknown;
  auto absolute = std::filesystem::absolute(settings_file, unknown);
  auto watch = std::make_unique<Watch>(this, unknown ? settings_file : absolute);
  GError* error = nullptr;
  if (!watch->start(&error)) {
    log::warn(kGtkLogTarget, "Cannot follow {}: {}", settings_file.string(), error ? error->message : "no monitor");
    if (error) g_error_free(error);
    return false;
  }
  watches_.push_back(std::move(watch));
  followers_.push_back(std::move(changed));
  return true;
}

void ThemeNotices::connected(GDBusConnection* connection) {
  connection_ = connection;
  // Subscribed before the first read, so a change between the two is not missed.
  signal_ = g_dbus_connection_signal_subscribe(connection_, kPortalName, kSettingsInterface, "SettingChanged",
                                               kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
                                               Calls::setting_changed, this, nullptr);
  // A desktop that runs no portal states no colour scheme: none is started for us.
  g_dbus_connection_call(connection_, kPortalName, kPortalPath, kSettingsInterface, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerLimitMs, cancellable_, Calls::read_answered, this);
}

void ThemeNotices::scheme_read(int scheme) {
  if (scheme_.exchange(scheme) != scheme) notify();
}

void ThemeNotices::notify() const {
  for (const auto& follower : followers_) follower();
}

}  // namespace velloran::framework::gtk
