#pragma once
// The registered service through which a finished dictation reaches the user's application:
// it adds the separating space, inserts the text as the paste settings say, falls back to the
// clipboard when insertion fails, and tells the caller whether the user has to paste by hand
// and what is left to do: the clipboard restore of a paste. Under the registry lock the caller
// only prepares the insertion; it runs it, and the restore, once it has let go of the registry.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bus/service.h"
#include "errors.h"
#include "services/clipboard_advanced.h"
#include "services/smart_insert.h"
#include "settings/app_settings.h"

namespace velloran::fixtures {
struct ClipboardServiceAccess;
}  // namespace velloran::fixtures

namespace velloran::services {

enum class PasteOutcome {
  // Inserted into the application.
  Pasted,
  // Only on the clipboard; the user pastes it.
  Copied,
};

struct ProcessedTranscription {
  PasteOutcome outcome;
  // Empty unless a paste through the clipboard is to give the previous text back.
  ClipboardRestore restore;
};

// The text as it is inserted: one space after it unless it is empty or already ends in white space.
std::string with_separating_space(std::string_view text);

// One insertion as the service's settings were when it was prepared. It holds everything it
// touches and nothing of the service, so it runs after the caller has let go of the registry:
// its reads of another program's clipboard and its waits hold up no one who needs the registry.
class PreparedInsertion {
 public:
  // Fails only when the text could not even be put on the clipboard (AppError::Platform with
  // the clipboard's failure text).
  AppResult<ProcessedTranscription> run(const InsertionTurn& turn = {});

 private:
  friend class ClipboardService;
  PreparedInsertion(std::string_view dictation, settings::PasteMethod method, settings::ClipboardHandling handling,
                    SmartInsertService insert, std::shared_ptr<os::Clipboard> clipboard);
  AppResult<ProcessedTranscription> copy_to_clipboard(PasteOutcome outcome, const InsertionTurn& turn);

  // As inserted, and the length of the dictation it came from (for the log).
  std::string text_;
  std::size_t dictation_chars_;
  settings::PasteMethod method_;
  settings::ClipboardHandling handling_;
  SmartInsertService insert_;
  std::shared_ptr<os::Clipboard> clipboard_;
};

class ClipboardService final : public bus::Service {
 public:
  ClipboardService(bool auto_paste, InsertionDesktop desktop);

  std::string_view name() const override { return "ClipboardService"; }
  AppResult<void> initialize(const settings::AppSettings& settings) override;
  AppResult<void> start() override;
  AppResult<void> stop() override;
  AppResult<void> update_config(const settings::AppSettings& settings) override;
  bool is_running() const override { return running_; }

  // Works whether or not the service was started; waits for nothing.
  PreparedInsertion prepare(std::string_view text) const;
  // prepare(text).run(turn).
  AppResult<ProcessedTranscription> process_transcription(std::string_view text, const InsertionTurn& turn = {});

 private:
  // Reads the paste manager the settings chose.
  friend struct fixtures::ClipboardServiceAccess;

  std::optional<AdvancedPasteManager> advanced_paste_manager_;
  // Only for the log lines; insertion does not depend on it.
  bool auto_paste_;
  bool running_ = false;
  settings::ClipboardHandling clipboard_handling_ = settings::ClipboardHandling::DontModify;
  settings::PasteMethod paste_method_ = settings::PasteMethod::Smart;
  std::shared_ptr<os::Clipboard> clipboard_;
  SmartInsertService smart_insert_;
};

// Puts the text on the clipboard; the error is the clipboard's failure text. Logs nothing.
Expected<void, std::string> set_clipboard_text(os::Clipboard* clipboard, std::string_view text);

}  // namespace velloran::services
