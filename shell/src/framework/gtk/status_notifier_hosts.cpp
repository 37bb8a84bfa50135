#include "framework/gtk/status_notifier_hosts.h"

#include <gio/gio.h>

#include <string_view>

namespace velloran::framework::gtk {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr int kAnswerLimitMs = 5000;

}  // namespace

struct StatusNotifierHostWatch::Calls {
  static void appeared(GDBusConnection* connection, const char*, const char* owner, gpointer data) {
    static_cast<StatusNotifierHostWatch*>(data)->watcher_appeared(connection, owner);
  }
  static void vanished(GDBusConnection*, const char*, gpointer data) {
    static_cast<StatusNotifierHostWatch*>(data)->watcher_vanished();
  }
  static void signalled(GDBusConnection*, const char*, const char*, const char*, const char* member, GVariant*,
                        gpointer data) {
    const std::string_view name = member;
    if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered" ||
        name == "PropertiesChanged")
      static_cast<StatusNotifierHostWatch*>(data)->ask_for_host();
  }
  static void answered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // A cancelled call may outlive the watch: touch nothing of it.
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;
    }
    auto* self = static_cast<StatusNotifierHostWatch*>(data);
    g_clear_object(&self->pending_);
    if (!reply) {
      // A watcher that cannot say is taken at its word that items are shown, as before.
      g_error_free(error);
      self->set(StatusNotifierHosts::WatcherWithHost);
      return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool hosted = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) ? g_variant_get_boolean(value) : TRUE;
    g_variant_unref(value);
    g_variant_unref(reply);
    self->set(hosted ? StatusNotifierHosts::WatcherWithHost : StatusNotifierHosts::WatcherAlone);
  }
};

StatusNotifierHostWatch::StatusNotifierHostWatch(Changed changed) : changed_(std::move(changed)) {
  name_watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, Calls::appeared,
                                 Calls::vanished, this, nullptr);
}

StatusNotifierHostWatch::~StatusNotifierHostWatch() {
  g_bus_unwatch_name(name_watch_);
  forget_connection();
}

void StatusNotifierHostWatch::set(StatusNotifierHosts hosts) {
  if (hosts == hosts_) return;
  hosts_ = hosts;
  if (changed_) changed_(hosts);
}

void StatusNotifierHostWatch::watcher_appeared(GDBusConnection* connection, const char* owner) {
  forget_connection();
  connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  // Signals of this owner only: a watcher that is replaced comes back through appeared().
  host_signals_ = g_dbus_connection_signal_subscribe(connection_, owner, nullptr, nullptr, kWatcherPath, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, Calls::signalled, this, nullptr);
  ask_for_host();
}

void StatusNotifierHostWatch::watcher_vanished() {
  forget_connection();
  set(StatusNotifierHosts::NoWatcher);
}

void StatusNotifierHostWatch::ask_for_host() {
  if (!connection_) return;
  if (pending_) {
    g_cancellable_cancel(pending_);
    g_clear_object(&pending_);
  }
  pending_ = g_cancellable_new();
  g_dbus_connection_call(connection_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kAnswerLimitMs, pending_, Calls::answered,
                         this);
}

void StatusNotifierHostWatch::forget_connection() {
  if (pending_) {
    g_cancellable_cancel(pending_);
    g_clear_object(&pending_);
  }
  if (connection_) {
    if (host_signals_) g_dbus_connection_signal_unsubscribe(connection_, host_signals_);
    g_clear_object(&connection_);
  }
  host_signals_ = 0;
}

}  // namespace velloran::framework::gtk
