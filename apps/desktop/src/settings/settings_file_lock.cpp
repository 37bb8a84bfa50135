#include "settings/settings_file_lock.h"

#include <mutex>

#include "support/invariant.h"

namespace velloran::settings {

namespace {

std::mutex& file_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Not recursive: a thread holds it once or not at all.
thread_local bool held_by_this_thread = false;

}  // namespace

SettingsFileLock::SettingsFileLock() {
  file_mutex().lock();
  held_by_this_thread = true;
}

SettingsFileLock::~SettingsFileLock() {
  held_by_this_thread = false;
  file_mutex().unlock();
}

void SettingsFileLock::require_held() {
  VELLORAN_INVARIANT(held_by_this_thread, "settings.json is read or written without the settings file lock");
}

}  // namespace velloran::settings
