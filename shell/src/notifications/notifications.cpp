#include "notifications/notifications.h"

#include <array>

#include "services/text_unicode.h"
#include "support/log.h"
#include "support/log_value.h"

namespace velloran::shell::notifications {
namespace {

struct LevelLines {
  NotificationLevel level;
  std::string_view wire_name;
  log::Level log_level;
  std::string_view log_line;
  std::string_view failure_line;
};

constexpr std::array<LevelLines, 4> kLevels{{
    {NotificationLevel::Success, "success", log::Level::Info, "[NOTIFICATION] Success: {} - {}",
     "Failed to emit success notification: {}"},
    {NotificationLevel::Info, "info", log::Level::Info, "[NOTIFICATION] Info: {} - {}",
     "Failed to emit info notification: {}"},
    {NotificationLevel::Warning, "warning", log::Level::Warn, "[NOTIFICATION] Warning: {} - {}",
     "Failed to emit warning notification: {}"},
    {NotificationLevel::Error, "error", log::Level::Error, "[NOTIFICATION] Error: {} - {}",
     "Failed to emit error notification: {}"},
}};

const LevelLines& lines_of(NotificationLevel level) { return kLevels[static_cast<std::size_t>(level)]; }

}  // namespace

std::string_view level_wire_name(NotificationLevel level) { return lines_of(level).wire_name; }

framework::Json to_json(const NotificationPayload& payload) {
  framework::Json json{{"level", level_wire_name(payload.level)},
                       {"title", payload.title},
                       {"message", payload.message}};
  if (payload.action) json["action"] = *payload.action;
  return json;
}

framework::Json to_json(const CriticalErrorPayload& payload) {
  framework::Json json{{"title", payload.title}, {"message", payload.message}};
  json["details"] = payload.details ? framework::Json(*payload.details) : framework::Json(nullptr);
  return json;
}

namespace {

void notify(const framework::AppHandle& app, NotificationLevel level, std::string title, std::string message) {
  const LevelLines& lines = lines_of(level);
  NotificationPayload payload{level, std::move(title), std::move(message), std::nullopt};
  // Bounded: a page may send texts of any size.
  log::write(lines.log_level, kLogTarget, "{}",
             fmt::format(fmt::runtime(lines.log_line), support::log_value(payload.title),
                         support::log_value(payload.message)));
  if (auto emitted = app->emit("notification", to_json(payload)); !emitted) {
    log::error(kLogTarget, "{}", fmt::format(fmt::runtime(lines.failure_line), emitted.error()));
  }
}

}  // namespace

void notify_info(const framework::AppHandle& app, std::string title, std::string message) {
  notify(app, NotificationLevel::Info, std::move(title), std::move(message));
}

Expected<void, std::string> emit_notification(const framework::AppHandle& app, std::string_view level,
                                                   std::string title, std::string message) {
  const std::string lowered = services::to_lower(level);
  for (const LevelLines& lines : kLevels) {
    if (lowered == lines.wire_name) {
      notify(app, lines.level, std::move(title), std::move(message));
      return {};
    }
  }
  return std::unexpected(fmt::format("Invalid notification level: {}", level));
}

void emit_critical_error(const framework::AppHandle& app, std::string title, std::string message,
                         std::optional<std::string> details) {
  CriticalErrorPayload payload{std::move(title), std::move(message), std::move(details)};
  log::error(kLogTarget, "[CRITICAL ERROR] {} - {}", support::log_value(payload.title),
             support::log_value(payload.message));
  if (payload.details) log::error(kLogTarget, "[CRITICAL ERROR DETAILS] {}", support::log_value(*payload.details));
  if (auto emitted = app->emit("critical-error", to_json(payload)); !emitted) {
    log::error(kLogTarget, "Failed to emit critical error dialog: {}", emitted.error());
  }
}

}  // namespace velloran::shell::notifications
