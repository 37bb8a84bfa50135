#pragma once
// Stand-ins for the desktop-integration services the coordinator registers and calls: the
// clipboard service with its text insertion. It keeps the interface the coordinator relies on;
// what it does on the desktop comes in through a function, so tests script it and the real
// integration replaces this file.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bus/service.h"
#include "errors.h"
#include "settings/app_settings.h"
#include "support/clock.h"
#include "support/guarded.h"

namespace velloran::services {

// --- Text insertion ---

struct InsertionRequest {
  std::string_view text;
  bool auto_paste;
  settings::PasteMethod paste_method;
  settings::ClipboardHandling clipboard_handling;
};
// True when the text ended up only on the clipboard, false when it was inserted.
using TextInserter = std::function<AppResult<bool>(const InsertionRequest& request)>;

class ClipboardService final : public bus::Service {
 public:
  // Without an inserter every insertion fails with a ClipboardError.
  explicit ClipboardService(bool auto_paste, TextInserter inserter = {});

  std::string_view name() const override { return "ClipboardService"; }
  AppResult<void> initialize(const settings::AppSettings& settings) override;
  AppResult<void> start() override;
  AppResult<void> stop() override;
  AppResult<void> update_config(const settings::AppSettings& settings) override;
  bool is_running() const override { return running_; }

  // Hands the text with the configured switches to the inserter.
  AppResult<bool> process_transcription(std::string_view text);

 private:
  bool auto_paste_;
  settings::PasteMethod paste_method_ = settings::PasteMethod::Smart;
  settings::ClipboardHandling clipboard_handling_ = settings::ClipboardHandling::DontModify;
  TextInserter inserter_;
  bool running_ = false;
};

}  // namespace velloran::services
