#pragma once
// Records the settings tests expect, written out independently of the reader.

#include <ostream>

#include "settings/app_settings.h"

namespace velloran::settings {

// Failures show a record as its page text rather than its bytes.
inline void PrintTo(const AppSettings& settings, std::ostream* out) { *out << AppSettings::to_page_json(settings); }

}  // namespace velloran::settings

namespace velloran::settings::expected {

// What a settings object without any key reads as: the defaults, with mute_while_recording off.
inline AppSettings missing_key_values() {
  auto settings = AppSettings::default_settings(false);
  settings.mute_while_recording = false;
  return settings;
}

}  // namespace velloran::settings::expected
