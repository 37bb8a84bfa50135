#pragma once
// Whether a StatusNotifier item would be seen: a desktop daemon may own the watcher's name in a
// session whose panel shows only XEmbed icons, and then an item registered there is shown by
// nobody. Follows the watcher and its hosts as they come and go, on the main loop.

#include <functional>

using GDBusConnection = struct _GDBusConnection;
using GCancellable = struct _GCancellable;

namespace velloran::framework::gtk {

enum class StatusNotifierHosts {
  Unknown,        // not yet asked
  NoWatcher,      // nobody owns the watcher's name
  WatcherAlone,   // a watcher with no host registered
  WatcherWithHost,
};

class StatusNotifierHostWatch {
 public:
  using Changed = std::function<void(StatusNotifierHosts)>;
  // On the main thread; `changed` runs there, once per change.
  explicit StatusNotifierHostWatch(Changed changed);
  ~StatusNotifierHostWatch();
  StatusNotifierHostWatch(const StatusNotifierHostWatch&) = delete;
  StatusNotifierHostWatch& operator=(const StatusNotifierHostWatch&) = delete;

  StatusNotifierHosts hosts() const { return hosts_; }

 private:
  struct Calls;  // the bus's callbacks

  void set(StatusNotifierHosts hosts);
  void watcher_appeared(GDBusConnection* connection, const char* owner);
  void watcher_vanished();
  void ask_for_host();
  void forget_connection();

  Changed changed_;
  StatusNotifierHosts hosts_ = StatusNotifierHosts::Unknown;
  unsigned name_watch_ = 0;
  GDBusConnection* connection_ = nullptr;
  unsigned host_signals_ = 0;
  GCancellable* pending_ = nullptr;
};

}  // namespace velloran::framework::gtk
