// Any bytes given to the settings reader give a record or a placed error, never a crash; a
// record read writes out as a file text that reads back as the same record.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/app_settings.h"
#include "settings/settings_writer.h"
#include "support/log.h"

using namespace velloran::settings;

namespace {

bool finite_floats(const AppSettings& s) {
  return std::isfinite(s.audio_feedback_volume) && std::isfinite(s.silence_gate_level);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The lenient readers log; nothing is listening.
  velloran::log::set_max_level(velloran::log::Level::Off);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool portable : {false, true}) {
    auto settings = AppSettings::from_json(text, portable);
    if (!settings) {
      if (settings.error().line < 1 || settings.error().column < 1 || settings.error().message.empty()) std::abort();
      continue;
    }
    // A float beyond the 32-bit range reads as an infinity, which the writer puts down as null.
    if (!finite_floats(*settings)) continue;
    auto written = write_settings_json(*settings, JsonLayout::Indented);
    auto again = AppSettings::from_json(written, portable);
    if (!again || !(*again == *settings)) std::abort();
  }
  return 0;
}
