#pragma once
// One installed X11 keyboard hook: its connection, the passive grabs of the keys the
// procedure may swallow, and the translation of raw and grabbed events into procedure calls.
// Keys are named, and grabbed, by the keyboard map of the moment: a change notice on the
// connection reads it again.

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/keyboard_hook.h"
#include "os/linux/x11/x11_display.h"
#include "os/linux/x11/x11_injection_ledger.h"
#include "os/linux/x11/x11_keymap.h"
#include "os/linux/x11/x11_keymap_notices.h"
#include "os/linux/x11/x11_message_loop.h"
#include "support/expected.h"

union _XEvent;

namespace velloran::os::linux_os {

class HookConnection final : public X11MessageLoop::Source {
 public:
  static Expected<std::shared_ptr<HookConnection>, std::string> open(const std::string& display_name,
                                                                          std::shared_ptr<InjectionLedger> ledger,
                                                                          KeyboardProcedure procedure,
                                                                          SwallowableKeys swallowable);
  HookConnection(DisplayPtr display, int xi_opcode, std::vector<int> xtest_devices,
                 std::shared_ptr<InjectionLedger> ledger, KeyboardProcedure procedure, SwallowableKeys swallowable);

  int service() override;
  bool needs_turn() override;
  // Lets go of every grab and closes the connection; the procedure is not called again.
  void close();

 private:
  struct KeyFacts {
    unsigned keycode;
    bool down;
    bool injected;
    bool tagged;
  };

  void refresh_grabs();
  void handle(_XEvent& event);
  void handle_raw(_XEvent& event);
  // A key event of one of our grabs; the keyboard waits for our answer when it is a press.
  void handle_grabbed(const _XEvent& event, std::optional<KeyFacts> raw);
  HookVerdict call(const KeyFacts& facts);

  std::mutex mutex_;
  DisplayPtr display_;
  int xi_opcode_;
  std::vector<int> xtest_devices_;
  // Asked for before the map is first read; the map is read again at each notice.
  KeyMapNotices notices_;
  X11KeyMap keymap_;
  std::shared_ptr<InjectionLedger> ledger_;
  KeyboardProcedure procedure_;
  SwallowableKeys swallowable_;
  // Keycodes with a passive grab, and those whose press we swallowed: their release comes to
  // us through the grab.
  std::set<unsigned> grabbed_;
  bool grabs_refused_ = false;
  std::set<unsigned> held_;
  std::set<std::uint32_t> warned_ungrabbed_;
};

}  // namespace velloran::os::linux_os
