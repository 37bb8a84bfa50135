#include "settings/app_settings.h"

#include <filesystem>
#include <span>
#include <system_error>

#include "settings/log_targets.h"
#include "settings/text_bounds.h"
#include "settings/validation.h"
#include "support/log.h"
#include "support/utf8.h"

namespace velloran::settings {

namespace {

constexpr std::int32_t kCoordinateLimit = 10000;

struct Rule {
  std::string_view message;
  bool (*broken)(const AppSettings&);
  void (*repair)(AppSettings&, const AppSettings& defaults);
};

bool outside(float value, float low, float high) { return value < low || value > high; }
bool outside(std::int32_t value) { return value < -kCoordinateLimit || value > kCoordinateLimit; }

// In checking order; the first broken rule is the one reported.
constexpr Rule kRules[] = {
    {"Hotkey cannot be empty", [](const AppSettings& s) { return support::trim_white_space(s.hotkey).empty(); },
     [](AppSettings& s, const AppSettings& d) { s.hotkey = d.hotkey; }},
    {"Audio feedback volume must be between 0.0 and 1.0",
     [](const AppSettings& s) { return outside(s.audio_feedback_volume, 0.0f, 1.0f); },
     [](AppSettings& s, const AppSettings& d) { s.audio_feedback_volume = d.audio_feedback_volume; }},
    {"History retention days must be at least 1", [](const AppSettings& s) { return s.history_retention_days == 0; },
     [](AppSettings& s, const AppSettings& d) { s.history_retention_days = d.history_retention_days; }},
    {"History retention days cannot exceed 365", [](const AppSettings& s) { return s.history_retention_days > 365; },
     [](AppSettings& s, const AppSettings& d) { s.history_retention_days = d.history_retention_days; }},
    {"Silence gate level must be between 0 and 100",
     [](const AppSettings& s) { return outside(s.silence_gate_level, 0.0f, 100.0f); },
     [](AppSettings& s, const AppSettings& d) { s.silence_gate_level = d.silence_gate_level; }},
    {"Overlay position coordinates are out of reasonable range",
     [](const AppSettings& s) {
       const auto& p = s.overlay_position;
       return p.kind == OverlayPosition::Kind::Custom && (outside(p.x) || outside(p.y));
     },
     [](AppSettings& s, const AppSettings& d) { s.overlay_position = d.overlay_position; }},
};

// Only a warning: a model file may appear later.
void warn_about_missing_model_path(const AppSettings& settings) {
  if (!settings.model_path || settings.model_path->empty()) return;
  std::error_code ec;
  auto status = std::filesystem::status(*settings.model_path, ec);
  if (ec || !std::filesystem::exists(status))
    log::warn(kSettingsLogTarget, "[SETTINGS] Model path does not exist: {}", support::log_value(*settings.model_path));
}

}  // namespace

AppSettings AppSettings::default_settings(bool portable) {
  AppSettings settings;
  settings.autostart = !portable;
  settings.start_hidden = !portable;
  settings.check_updates = !portable;
  return settings;
}

Expected<void, AppError> AppSettings::validate(const AppSettings& settings) {
  auto check = [&](const Rule& rule) -> Expected<void, AppError> {
    if (rule.broken(settings)) return std::unexpected(AppError::settings(std::string(rule.message)));
    return {};
  };
  // The hotkey first, then the model path (a warning only), then the ranges, then the lengths.
  if (auto hotkey = check(kRules[0]); !hotkey) return hotkey;
  warn_about_missing_model_path(settings);
  for (const auto& rule : std::span(kRules).subspan(1))
    if (auto result = check(rule); !result) return result;
  if (auto fault = text_bound_fault(settings)) return std::unexpected(AppError::settings(std::move(*fault)));
  return {};
}

void repair_invalid_fields(AppSettings& settings, const AppSettings& defaults) {
  for (const auto& rule : kRules)
    if (rule.broken(settings)) rule.repair(settings, defaults);
  repair_text_bounds(settings, defaults);
}

}  // namespace velloran::settings
