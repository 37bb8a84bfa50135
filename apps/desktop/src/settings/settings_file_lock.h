#pragma once
// Loads and saves of this process take turns on settings.json; held only around file access.

namespace velloran::settings {

class SettingsFileLock {
 public:
  SettingsFileLock();
  ~SettingsFileLock();
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

  // The file's own readers and writers call it: a broken invariant where the thread does not hold the lock.
  static void require_held();
};

}  // namespace velloran::settings
