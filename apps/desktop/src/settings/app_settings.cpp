#include "settings/app_settings.h"

#include <filesystem>
#include <system_error>

#include "settings/log_targets.h"
#include "settings/settings_fields.h"
#include "settings/text_bounds.h"
#include "settings/validation.h"
#include "support/log.h"
#include "support/utf8.h"

namespace velloran::settings {

namespace {

constexpr std::int32_t kCoordinateLimit = 10000;
constexpr std::string_view kOverlayOutOfRange = "Overlay position coordinates are out of reasonable range";

bool outside(std::int32_t value) { return value < -kCoordinateLimit || value > kCoordinateLimit; }

bool overlay_out_of_range(const AppSettings& s) {
  const auto& p = s.overlay_position;
  return p.kind == OverlayPosition::Kind::Custom && (outside(p.x) || outside(p.y));
}

template <typename T>
bool blank(const T&) {
  return false;
}
bool blank(const std::string& text) { return support::trim_white_space(text).empty(); }

template <typename T>
std::optional<double> number(const T&) {
  return std::nullopt;
}
std::optional<double> number(float value) { return value; }
std::optional<double> number(std::uint32_t value) { return value; }

// A text the field's row says may not be blank, and is.
bool blank_fault(const FieldRule& field, const AppSettings& s) {
  return !field.blank.empty() && std::visit([&](auto member) { return blank(s.*member); }, field.member);
}

std::optional<std::string_view> range_fault(const FieldRule& field, const AppSettings& s) {
  if (!field.range) return std::nullopt;
  auto value = std::visit([&](auto member) { return number(s.*member); }, field.member);
  return value ? field.range->validation_fault(*value) : std::nullopt;
}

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
  auto refuse = [](std::string_view message) { return std::unexpected(AppError::settings(std::string(message))); };
  // The hotkey first, then the model path (a warning only), then the ranges, then the lengths.
  for (const auto& field : kFields)
    if (blank_fault(field, settings)) return refuse(field.blank);
  warn_about_missing_model_path(settings);
  for (const auto& field : kFields)
    if (auto fault = range_fault(field, settings)) return refuse(*fault);
  if (overlay_out_of_range(settings)) return refuse(kOverlayOutOfRange);
  if (auto fault = text_bound_fault(settings)) return std::unexpected(AppError::settings(std::move(*fault)));
  return {};
}

void repair_invalid_fields(AppSettings& settings, const AppSettings& defaults) {
  for (const auto& field : kFields)
    if (blank_fault(field, settings) || range_fault(field, settings))
      std::visit([&](auto member) { settings.*member = defaults.*member; }, field.member);
  if (overlay_out_of_range(settings)) settings.overlay_position = defaults.overlay_position;
  repair_text_bounds(settings, defaults);
}

}  // namespace velloran::settings
