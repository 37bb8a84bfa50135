#include "services/placeholder_services.h"

#include <utility>

#include "support/log.h"

namespace velloran::services {

namespace {

// The process-wide presenter; toasts come from the paste thread and the event loop at once.
support::Guarded<NotificationPresenter>& presenter_slot() {
  static support::Guarded<NotificationPresenter> slot;
  return slot;
}

std::expected<void, std::string> log_notification(std::string_view title, std::string_view body) {
  log::info("notifications", "[NOTIFICATION] {}: {}", title, body);
  return {};
}

}  // namespace

std::expected<void, std::string> show_notification(std::string_view title, std::string_view body) {
  NotificationPresenter presenter = *presenter_slot().lock_ignoring_poison();
  if (!presenter) return log_notification(title, body);
  return presenter(title, body);
}

void set_notification_presenter(NotificationPresenter presenter) {
  *presenter_slot().lock_ignoring_poison() = std::move(presenter);
}

}  // namespace velloran::services
