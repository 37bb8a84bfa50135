#include "services/smart_insert.h"

#include <optional>

#include "services/clipboard_access.h"
#include "services/log_targets.h"
#include "support/log.h"
#include "support/utf16.h"

namespace velloran::services {

namespace {

constexpr std::string_view kTarget = kSmartInsertLogTarget;

// The target application reads the clipboard only after it has been told it changed.
constexpr std::chrono::milliseconds kBeforePasteKeys{50};

constexpr std::string_view kNoSyntheticInput = "this desktop cannot send synthetic input";
constexpr std::string_view kEnding = "the program is ending";
constexpr std::string_view kFocusLeft = "the focus has left the window the dictation was spoken into";

// The user's text of a selection: what the restore of the paste before was to give back while the
// selection still holds that paste's dictation, else what it holds now.
Expected<std::string, std::string> users_text(os::Clipboard* board, const std::optional<RestoreHandoff::Held>& earlier) {
  auto current = read_clipboard_text(board);
  if (current && earlier) {
    if (auto saved = earlier->users_text(board, *current)) return std::move(*saved);
  }
  return current;
}

}  // namespace

std::string_view strategy_name(InsertStrategy strategy) {
  switch (strategy) {
    case InsertStrategy::DirectInjection:
      return "DirectInjection";
    case InsertStrategy::ClipboardTransient:
      return "ClipboardTransient";
    case InsertStrategy::CopyOnly:
      break;
  }
  return "CopyOnly";
}

SmartInsertService::SmartInsertService(InsertionDesktop desktop) : desktop_(std::move(desktop)) {
  if (!desktop_.clock) desktop_.clock = &support::SystemClock::instance();
}

Expected<Insertion, std::string> SmartInsertService::insert_text(std::string_view text, settings::PasteMethod method,
                                                                  settings::ClipboardHandling handling,
                                                                  const InsertionTurn& turn) {
  log::info(kTarget, "SmartInsertService: Processing text insertion (len={}, method={})", text.size(),
            settings::log_name(method));
  InsertStrategy strategy = InsertStrategy::CopyOnly;
  PasteKeys paste = ctrl_v_paste();
  std::optional<os::WindowId> target;
  switch (method) {
    case settings::PasteMethod::Smart: {
      auto choice = detect_strategy();
      strategy = choice.strategy;
      paste = std::move(choice.paste);
      // The detection has just asked the desktop where the focus is; asking again only costs
      // its round trips on the paste's path.
      target = choice.typing_target;
      break;
    }
    case settings::PasteMethod::CtrlV:
      strategy = InsertStrategy::ClipboardTransient;
      break;
    case settings::PasteMethod::ShiftInsert:
      strategy = InsertStrategy::ClipboardTransient;
      paste = shift_insert_paste(desktop_.primary_selection != nullptr);
      break;
    case settings::PasteMethod::Direct:
    case settings::PasteMethod::NativeInjection:
      strategy = InsertStrategy::DirectInjection;
      target = typing_target();
      break;
    case settings::PasteMethod::None:
      strategy = InsertStrategy::CopyOnly;
      break;
  }
  log::info(kTarget, "SmartInsertService: Selected strategy: {}", strategy_name(strategy));
  switch (strategy) {
    case InsertStrategy::DirectInjection:
      return direct_injection(text, target, turn);
    case InsertStrategy::ClipboardTransient:
      return clipboard_transient(text, paste, handling, turn);
    case InsertStrategy::CopyOnly:
      break;
  }
  if (auto copied = notify_copy_only(text, turn); !copied) return forward_error(std::move(copied));
  return Insertion{InsertStrategy::CopyOnly, {}};
}

std::optional<os::WindowId> SmartInsertService::typing_target() {
  std::optional<os::WindowId> target = desktop_.windows ? desktop_.windows->foreground_window() : std::nullopt;
  if (target) {
    if (auto focus = desktop_.windows->focused_control(*target)) target = focus;
  }
  return target;
}

Expected<Insertion, std::string> SmartInsertService::direct_injection(std::string_view text,
                                                                      std::optional<os::WindowId> target,
                                                                      const InsertionTurn& turn) {
  if (!desktop_.input) return fall_back_to_copy_only("DirectInjection", kNoSyntheticInput, text, turn);
  if (auto may = keys_may_go(turn); !may) return fall_back_to_copy_only("DirectInjection", may.error(), text, turn);
  // Whether the control took the characters is not known here, only whether they went out.
  if (auto typed = desktop_.input->send_characters(target.value_or(0), support::utf8_to_utf16_lossy(text)); !typed)
    return fall_back_to_copy_only("DirectInjection", typed.error(), text, turn);
  log::debug(kTarget, "SmartInsertService: DirectInjection completed (silent)");
  return Insertion{InsertStrategy::DirectInjection, {}};
}

Expected<void, std::string> SmartInsertService::keys_may_go(const InsertionTurn& turn) {
  if (turn.ending && turn.ending->load()) return std::unexpected(std::string(kEnding));
  if (!turn.spoken_into) return {};
  const std::optional<os::WindowId> now = desktop_.windows ? desktop_.windows->foreground_window() : std::nullopt;
  if (now != turn.spoken_into->window) return std::unexpected(std::string(kFocusLeft));
  return {};
}

Expected<void, std::string> SmartInsertService::press_paste_keys(const PasteKeys& paste, const InsertionTurn& turn) {
  if (!desktop_.input) return std::unexpected(std::string(kNoSyntheticInput));
  if (auto may = keys_may_go(turn); !may) return may;
  auto& input = *desktop_.input;
  std::size_t pressed = 0;
  Expected<void, std::string> result;
  for (; pressed < paste.chord.size(); ++pressed) {
    result = input.send_key(paste.chord[pressed], os::KeyDirection::Down);
    if (!result) break;
  }
  // Released in reverse, also after a failure: a modifier left down would change the user's typing.
  while (pressed > 0) {
    auto released = input.send_key(paste.chord[--pressed], os::KeyDirection::Up);
    if (result && !released) result = std::move(released);
  }
  return result;
}

Expected<Insertion, std::string> SmartInsertService::fall_back_to_copy_only(std::string_view tier,
                                                                            std::string_view reason,
                                                                            std::string_view text,
                                                                            const InsertionTurn& turn) {
  log::warn(kTarget, "Tier {} failed: {}. Falling back to CopyOnly.", tier, reason);
  if (auto copied = notify_copy_only(text, turn); !copied) return forward_error(std::move(copied));
  return Insertion{InsertStrategy::CopyOnly, {}};
}

Expected<Insertion, std::string> SmartInsertService::clipboard_transient(std::string_view text, const PasteKeys& paste,
                                                                         settings::ClipboardHandling handling,
                                                                         const InsertionTurn& turn) {
  // Taken over before anything is written, so the earlier restore cannot give back over this text.
  const std::optional<RestoreHandoff::Held> earlier = turn.restores ? turn.restores->take_over() : std::nullopt;
  std::optional<std::string> saved;
  if (auto previous = users_text(desktop_.clipboard.get(), earlier)) {
    saved = std::move(*previous);
  } else if (handling == settings::ClipboardHandling::DontModify) {
    log::warn(kTarget,
              "SmartInsertService: Clipboard restore is text-only in MVP. Non-text clipboard content may not be "
              "restorable: {}",
              previous.error());
  }

  if (auto written = write_clipboard_text(desktop_.clipboard.get(), text); !written)
    return fall_back_to_copy_only("ClipboardTransient", written.error(), text, turn);
  std::optional<std::string> saved_primary;
  if (paste.from_primary_selection) {
    if (handling == settings::ClipboardHandling::DontModify) {
      if (auto previous = users_text(desktop_.primary_selection.get(), earlier)) saved_primary = std::move(*previous);
    }
    if (auto selected = write_clipboard_text(desktop_.primary_selection.get(), text); !selected)
      return fall_back_to_copy_only("ClipboardTransient", selected.error(), text, turn);
  }

  // The window the keys go to: the restore waits until its program has taken the text.
  std::optional<os::WindowId> pasted_into;
  if (handling == settings::ClipboardHandling::DontModify && desktop_.windows)
    pasted_into = desktop_.windows->foreground_window();
  desktop_.clock->sleep_for(kBeforePasteKeys);
  if (auto pressed = press_paste_keys(paste, turn); !pressed) {
    // Nothing pasted: the user's selection is theirs again at once; the clipboard keeps the text.
    if (saved_primary) (void)write_clipboard_text(desktop_.primary_selection.get(), *saved_primary);
    return fall_back_to_copy_only("ClipboardTransient", pressed.error(), text, turn);
  }

  ClipboardRestore restore;
  if (handling == settings::ClipboardHandling::DontModify) {
    restore = ClipboardRestore(std::string(text), desktop_.clock->steady_now(), *desktop_.clock, pasted_into);
    if (saved)
      restore.add(desktop_.clipboard, "clipboard", std::move(*saved));
    else
      log::warn(kTarget,
                "SmartInsertService: Clipboard restore skipped because original clipboard was non-text or unavailable");
    if (saved_primary) restore.add(desktop_.primary_selection, "primary_selection", std::move(*saved_primary));
    restore.hand_over_through(turn.restores);
  }
  log::debug(kTarget, "SmartInsertService: ClipboardTransient completed (silent)");
  return Insertion{InsertStrategy::ClipboardTransient, std::move(restore)};
}

Expected<void, std::string> SmartInsertService::notify_copy_only(std::string_view text, const InsertionTurn& turn) {
  // The text is to stay: a restore still waiting must not write over it.
  if (turn.restores) (void)turn.restores->take_over();
  if (auto written = write_clipboard_text(desktop_.clipboard.get(), text); !written) return written;
  log::info(kTarget, "SmartInsertService: CopyOnly executed -> Triggering notification");
  if (desktop_.report_copied) desktop_.report_copied();
  return {};
}

}  // namespace velloran::services
