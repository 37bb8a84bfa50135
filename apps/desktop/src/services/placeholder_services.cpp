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

ClipboardService::ClipboardService(bool auto_paste, TextInserter inserter)
    : auto_paste_(auto_paste), inserter_(std::move(inserter)) {
  log::debug("clipboard", "Initializing ClipboardService with auto_paste={}", auto_paste);
}

AppResult<void> ClipboardService::initialize(const settings::AppSettings& settings) {
  return update_config(settings);
}

AppResult<void> ClipboardService::start() {
  log::debug("clipboard", "{} start() called (no-op for clipboard service)", name());
  running_ = true;
  return {};
}

AppResult<void> ClipboardService::stop() {
  log::debug("clipboard", "{} stop() called (no-op for clipboard service)", name());
  running_ = false;
  return {};
}

AppResult<void> ClipboardService::update_config(const settings::AppSettings& settings) {
  auto_paste_ = settings.auto_paste;
  paste_method_ = settings.paste_method;
  clipboard_handling_ = settings.clipboard_handling;
  return {};
}

AppResult<bool> ClipboardService::process_transcription(std::string_view text) {
  if (!inserter_) return std::unexpected(AppError::make(AppError::Kind::ClipboardError, "text insertion is not available"));
  return inserter_({text, auto_paste_, paste_method_, clipboard_handling_});
}

}  // namespace velloran::services
