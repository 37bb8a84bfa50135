#include "services/placeholder_services.h"

#include <utility>

#include "support/log.h"

namespace velloran::services {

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
