#pragma once
// In-app notifications and critical-error dialogs on the pages: a log line and an event to
// every page. Emitting never fails the caller; a failed emission is logged and ignored.

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/json.h"
#include "support/expected.h"

namespace velloran::shell::notifications {

inline constexpr std::string_view kLogTarget = "notifications";

enum class NotificationLevel { Success, Info, Warning, Error };

std::string_view level_wire_name(NotificationLevel level);

struct NotificationPayload {
  NotificationLevel level;
  std::string title;
  std::string message;
  std::optional<std::string> action;
};

struct CriticalErrorPayload {
  std::string title;
  std::string message;
  std::optional<std::string> details;
};

// "action" is left out when absent.
framework::Json to_json(const NotificationPayload& payload);
// "details" is always written, null when absent.
framework::Json to_json(const CriticalErrorPayload& payload);

// The page command: the level in any letter case; anything else is refused with
// "Invalid notification level: " and the level as passed, and nothing is logged or emitted.
Expected<void, std::string> emit_notification(const framework::AppHandle& app, std::string_view level,
                                                   std::string title, std::string message);
void emit_critical_error(const framework::AppHandle& app, std::string title, std::string message,
                         std::optional<std::string> details);

void notify_info(const framework::AppHandle& app, std::string title, std::string message);

}  // namespace velloran::shell::notifications
