#pragma once
// Records the settings tests expect, written out independently of the reader.

#include "settings/app_settings.h"

namespace velloran::settings::expected {

// What a settings object without any key reads as: the defaults, with mute_while_recording off.
inline AppSettings missing_key_values() {
  auto settings = AppSettings::default_settings(false);
  settings.mute_while_recording = false;
  return settings;
}

}  // namespace velloran::settings::expected
