#pragma once
// Puts a finished text into the application that has the keyboard focus: typed into the
// focused control as character messages, pasted through the clipboard (which then gets its
// previous text back), or only left on the clipboard with a "copied" notice. "smart" picks
// one from the foreground window.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "os/clipboard.h"
#include "os/desktop_windows.h"
#include "os/synthetic_input.h"
#include "services/clipboard_restore.h"
#include "services/terminal_classes.h"
#include "settings/enums.h"
#include "support/clock.h"
#include "support/expected.h"

namespace velloran::services {

enum class InsertStrategy { DirectInjection, ClipboardTransient, CopyOnly };

std::string_view strategy_name(InsertStrategy strategy);

// The desktop an insertion reads and acts on; a missing facility reads as an empty desktop
// (no foreground window, no clipboard, keys that go nowhere).
struct InsertionDesktop {
  std::shared_ptr<os::DesktopWindows> windows;
  std::shared_ptr<os::SyntheticInput> input;
  std::shared_ptr<os::Clipboard> clipboard;
  // The waits before the keystroke and of the restore; must outlive the service and the
  // restores it hands out.
  support::Clock* clock = &support::SystemClock::instance();
  // The selection a terminal of the xterm family pastes from; none on desktops without one.
  std::shared_ptr<os::Clipboard> primary_selection{};
  // Tells the user the text was left on the clipboard only (the pill's "copied"); called on the
  // inserting thread, may be empty.
  std::function<void()> report_copied{};
};

// How one dictation's insertion stands among the others of the program.
struct InsertionTurn {
  struct SpokenInto {
    // The window that had the focus when the dictation ended; none when no window had it.
    std::optional<os::WindowId> window;
  };
  // Keys go only to that window: once another has the focus, the text stays on the clipboard
  // and "copied" is shown. Unset: to whichever window has the focus.
  std::optional<SpokenInto> spoken_into{};
  // Where the restore of the paste before may still wait; taken over, never waited for.
  std::shared_ptr<RestoreHandoff> restores{};
  // Once true no key is pressed (the program is ending); the text stays on the clipboard.
  std::shared_ptr<const std::atomic<bool>> ending{};
};

// The text is in the application or on the clipboard; the previous clipboard text is still to
// be given back when the paste went through the clipboard and the settings keep it.
struct Insertion {
  InsertStrategy strategy;
  ClipboardRestore restore;
};

class SmartInsertService {
 public:
  explicit SmartInsertService(InsertionDesktop desktop);

  // The strategy that finally ran, or the failure text of the clipboard write of CopyOnly.
  Expected<Insertion, std::string> insert_text(std::string_view text, settings::PasteMethod method,
                                               settings::ClipboardHandling handling, const InsertionTurn& turn = {});
  // Leaves the text on the clipboard and reports "copied".
  Expected<void, std::string> notify_copy_only(std::string_view text, const InsertionTurn& turn = {});

 private:
  struct Choice {
    InsertStrategy strategy;
    PasteKeys paste;
    // Where typed characters go, as the detection found it a moment ago.
    std::optional<os::WindowId> typing_target = std::nullopt;
  };
  Choice detect_strategy();
  // The foreground window's focused control, else the window itself.
  std::optional<os::WindowId> typing_target();
  Expected<Insertion, std::string> direct_injection(std::string_view text, std::optional<os::WindowId> target,
                                                    const InsertionTurn& turn);
  Expected<Insertion, std::string> clipboard_transient(std::string_view text, const PasteKeys& paste,
                                                       settings::ClipboardHandling handling, const InsertionTurn& turn);
  // Keys not pressed leave the text where it is: on the clipboard, announced as copied.
  Expected<Insertion, std::string> fall_back_to_copy_only(std::string_view tier, std::string_view reason,
                                                          std::string_view text, const InsertionTurn& turn);
  // Why no key may go now: the program is ending, or the focus left the window spoken into.
  Expected<void, std::string> keys_may_go(const InsertionTurn& turn);
  Expected<void, std::string> press_paste_keys(const PasteKeys& paste, const InsertionTurn& turn);

  InsertionDesktop desktop_;
};

}  // namespace velloran::services
