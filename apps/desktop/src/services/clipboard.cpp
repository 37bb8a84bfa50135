#include "services/clipboard.h"

#include "services/clipboard_access.h"
#include "services/text_unicode.h"
#include "support/log.h"
#include "support/utf8.h"

namespace velloran::services {

namespace {

constexpr std::string_view kTarget = "marvolen::clipboard";

std::optional<AdvancedPasteManager> manager_for(settings::PasteMethod method) {
  if (!has_fallback_chain(method)) return std::nullopt;
  return AdvancedPasteManager(method);
}

}  // namespace

std::string with_separating_space(std::string_view text) {
  std::string output(text);
  if (!text.empty() && !support::is_white_space(char_before(text, text.size()).code_point)) output.push_back(' ');
  return output;
}

ClipboardService::ClipboardService(bool auto_paste, InsertionDesktop desktop)
    : auto_paste_(auto_paste), clipboard_(desktop.clipboard), smart_insert_(std::move(desktop)) {
  log::debug(kTarget, "Initializing ClipboardService with auto_paste={}", auto_paste);
}

AppResult<void> ClipboardService::initialize(const settings::AppSettings& settings) {
  log::info(kTarget, "{} initializing with settings", name());
  paste_method_ = settings.paste_method;
  log::debug(kTarget, "  paste_method: {}", settings::log_name(paste_method_));
  clipboard_handling_ = settings.clipboard_handling;
  log::debug(kTarget, "  clipboard_handling: {}", settings::log_name(clipboard_handling_));
  auto_paste_ = settings.auto_paste;
  log::debug(kTarget, "  auto_paste: {}", auto_paste_);
  advanced_paste_manager_ = manager_for(paste_method_);
  if (advanced_paste_manager_)
    log::debug(kTarget, "  AdvancedPasteManager initialized for {}", settings::log_name(paste_method_));
  log::info(kTarget, "{} initialized successfully", name());
  return {};
}

AppResult<void> ClipboardService::start() {
  log::debug(kTarget, "{} start() called (no-op for clipboard service)", name());
  running_ = true;
  return {};
}

AppResult<void> ClipboardService::stop() {
  log::debug(kTarget, "{} stop() called (no-op for clipboard service)", name());
  running_ = false;
  return {};
}

AppResult<void> ClipboardService::update_config(const settings::AppSettings& settings) {
  log::info(kTarget, "{} configuration updated", name());
  if (settings.paste_method != paste_method_) {
    log::debug(kTarget, "  paste_method changed: {} -> {}", settings::log_name(paste_method_),
               settings::log_name(settings.paste_method));
    paste_method_ = settings.paste_method;
    advanced_paste_manager_ = manager_for(paste_method_);
    if (advanced_paste_manager_)
      log::debug(kTarget, "  AdvancedPasteManager reinitialized for {}", settings::log_name(paste_method_));
    else
      log::debug(kTarget, "  AdvancedPasteManager disabled");
  }
  if (settings.clipboard_handling != clipboard_handling_)
    log::debug(kTarget, "  clipboard_handling changed: {} -> {}", settings::log_name(clipboard_handling_),
               settings::log_name(settings.clipboard_handling));
  clipboard_handling_ = settings.clipboard_handling;
  if (settings.auto_paste != auto_paste_) log::debug(kTarget, "  auto_paste changed: {} -> {}", auto_paste_, settings.auto_paste);
  auto_paste_ = settings.auto_paste;
  return {};
}

PreparedInsertion ClipboardService::prepare(std::string_view text) const {
  return PreparedInsertion(text, paste_method_, clipboard_handling_, smart_insert_, clipboard_);
}

PreparedInsertion::PreparedInsertion(std::string_view dictation, settings::PasteMethod method,
                                     settings::ClipboardHandling handling, SmartInsertService insert,
                                     std::shared_ptr<os::Clipboard> clipboard)
    : text_(with_separating_space(dictation)),
      dictation_chars_(support::count_scalar_values(dictation)),
      method_(method),
      handling_(handling),
      insert_(std::move(insert)),
      clipboard_(std::move(clipboard)) {}

AppResult<ProcessedTranscription> ClipboardService::process_transcription(std::string_view text,
                                                                          const InsertionTurn& turn) {
  return prepare(text).run(turn);
}

AppResult<ProcessedTranscription> PreparedInsertion::copy_to_clipboard(PasteOutcome outcome, const InsertionTurn& turn) {
  // The text is to stay: a restore still waiting must not write over it.
  if (turn.restores) (void)turn.restores->take_over();
  if (auto written = set_clipboard_text(clipboard_.get(), text_); !written)
    return std::unexpected(AppError::platform(std::move(written).error()));
  return ProcessedTranscription{outcome, {}};
}

AppResult<ProcessedTranscription> PreparedInsertion::run(const InsertionTurn& turn) {
  log::info(kTarget,
            "Processing transcription (input length: {} chars, output length: {} chars, paste_method: {}, "
            "clipboard_handling: {})",
            dictation_chars_, support::count_scalar_values(text_), settings::log_name(method_), settings::log_name(handling_));
  if (method_ == settings::PasteMethod::None) return copy_to_clipboard(PasteOutcome::Copied, turn);

  auto used = insert_.insert_text(text_, method_, handling_, turn);
  if (!used) {
    log::error(kTarget, "Smart Insert failed: {}", used.error());
    return copy_to_clipboard(PasteOutcome::Copied, turn);
  }
  if (used->strategy == InsertStrategy::CopyOnly) return ProcessedTranscription{PasteOutcome::Copied, {}};
  // Copy to clipboard asks for the text to stay there after the insertion.
  if (handling_ == settings::ClipboardHandling::CopyToClipboard) return copy_to_clipboard(PasteOutcome::Pasted, turn);
  return ProcessedTranscription{PasteOutcome::Pasted, std::move(used->restore)};
}

Expected<void, std::string> set_clipboard_text(os::Clipboard* clipboard, std::string_view text) {
  return write_clipboard_text(clipboard, text);
}

}  // namespace velloran::services
