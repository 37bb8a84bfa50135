#pragma once
// What the desktop says about its theme, on the main loop: the colour scheme of the settings
// portal (read once, then followed through its SettingChanged signal) and writes to the
// toolkit settings files it is asked to follow (a file monitor; while a file's folder is missing,
// a monitor on the nearest folder that exists, since GLib looks for a missing folder every few
// seconds). Nothing here polls.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using GDBusConnection = struct _GDBusConnection;
using GCancellable = struct _GCancellable;

namespace velloran::framework::gtk {

class ThemeNotices {
 public:
  // On the main thread; the followers run there.
  ThemeNotices();
  ~ThemeNotices();
  ThemeNotices(const ThemeNotices&) = delete;
  ThemeNotices& operator=(const ThemeNotices&) = delete;

  // Any thread.
  std::optional<bool> prefers_dark() const;
  // False, and `changed` is not kept, when the file cannot be monitored: the caller then looks
  // for itself.
  bool follow(const std::filesystem::path& settings_file, std::function<void()> changed);

 private:
  struct Calls;  // the bus's and the monitors' callbacks
  struct Watch;  // one followed file and its monitor

  void connected(GDBusConnection* connection);
  void scheme_read(int scheme);
  void notify() const;

  // The portal's "color-scheme": 0 no preference, 1 dark, 2 light.
  std::atomic<int> scheme_{0};
  GCancellable* cancellable_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  unsigned signal_ = 0;
  std::vector<std::unique_ptr<Watch>> watches_;
  std::vector<std::function<void()>> followers_;
};

}  // namespace velloran::framework::gtk
