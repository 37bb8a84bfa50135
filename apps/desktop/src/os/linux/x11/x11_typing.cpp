#include "os/linux/x11/x11_typing.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace velloran::os::linux_os {

namespace {

// A client looks a key up in the map it fetches when it handles the mapping notice, which
// may be later than our next change: a remapped key keeps its character this long after its
// last press before the map changes again.
constexpr std::chrono::milliseconds kRemapSettle{60};

// Levels of the core map: plain, Shift, Level3, Level3 and Shift (group 1).
constexpr int kLevelIndex[] = {0, 1, 4, 5};

struct KeyPlace {
  unsigned keycode;
  bool shift;
  bool level3;
};

KeySym keysym_for(char32_t c) {
  if (c == U'\n') return XK_Return;
  if (c == U'\t') return XK_Tab;
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return 0x01000000 | c;
}

class Typist {
 public:
  Typist(Display* display, InjectionLedger& ledger) : display_(display), ledger_(ledger) {
    XDisplayKeycodes(display, &min_keycode_, &max_keycode_);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode_), max_keycode_ - min_keycode_ + 1,
                                       &per_keycode_);
    if (syms) {
      map_.assign(syms, syms + static_cast<std::size_t>(max_keycode_ - min_keycode_ + 1) * per_keycode_);
      XFree(syms);
    }
    shift_ = XKeysymToKeycode(display, XK_Shift_L);
    level3_ = XKeysymToKeycode(display, XK_ISO_Level3_Shift);
    for (int keycode = min_keycode_; keycode <= max_keycode_; ++keycode) {
      bool empty = true;
      for (int level = 0; level < per_keycode_; ++level) {
        KeySym sym = sym_at(keycode, level);
        if (sym == NoSymbol) continue;
        empty = false;
        for (std::size_t i = 0; i < std::size(kLevelIndex); ++i) {
          if (kLevelIndex[i] != level || (i >= 2 && !level3_) || (i % 2 == 1 && !shift_)) continue;
          places_.try_emplace(sym, KeyPlace{static_cast<unsigned>(keycode), i % 2 == 1, i >= 2});
        }
      }
      if (empty) spare_.push_back(static_cast<unsigned>(keycode));
    }
    Window root, child;
    int x, y, wx, wy;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    caps_lock_ = (mask & LockMask) != 0;
  }

  Expected<void, std::string> type(std::u32string_view text) {
    const auto held = release_held_modifiers();
    std::size_t at = 0;
    Expected<void, std::string> result;
    while (at < text.size() && result) {
      // Characters the layout lacks go on spare keycodes, as many at once as there are spares.
      std::map<KeySym, KeyPlace> remapped;
      std::size_t end = at;
      for (; end < text.size(); ++end) {
        KeySym sym = keysym_for(text[end]);
        if (places_.contains(sym) || remapped.contains(sym)) continue;
        if (remapped.size() == spare_.size()) break;
        remapped.emplace(sym, KeyPlace{spare_[remapped.size()], false, false});
      }
      if (end == at) {
        result = std::unexpected(std::string("the keyboard has no spare key for a character it lacks"));
        break;
      }
      for (const auto& [sym, place] : remapped) set_keysym(place.keycode, sym);
      XSync(display_, False);
      for (; at < end; ++at) {
        KeySym sym = keysym_for(text[at]);
        auto found = places_.find(sym);
        press(found != places_.end() ? found->second : remapped.at(sym), sym);
      }
      XSync(display_, False);
      if (!remapped.empty()) {
        std::this_thread::sleep_for(kRemapSettle);
        for (const auto& [sym, place] : remapped) set_keysym(place.keycode, NoSymbol);
        XSync(display_, False);
      }
    }
    for (unsigned keycode : held) send(keycode, true);
    XSync(display_, False);
    return result;
  }

 private:
  KeySym sym_at(int keycode, int level) const {
    return map_[static_cast<std::size_t>(keycode - min_keycode_) * per_keycode_ + level];
  }

  void set_keysym(unsigned keycode, KeySym sym) {
    std::vector<KeySym> syms(static_cast<std::size_t>(std::max(per_keycode_, 1)), sym);
    XChangeKeyboardMapping(display_, static_cast<int>(keycode), static_cast<int>(syms.size()), syms.data(), 1);
  }

  void send(unsigned keycode, bool down) {
    ledger_.record(keycode, down);
    if (!XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime)) ledger_.withdraw_newest();
  }

  void press(const KeyPlace& place, KeySym sym) {
    bool shift = place.shift;
    // Caps Lock inverts the Shift level of letters.
    KeySym lower = 0, upper = 0;
    XConvertCase(sym, &lower, &upper);
    if (caps_lock_ && lower != upper && !place.level3) shift = !shift;
    if (place.level3) send(level3_, true);
    if (shift) send(shift_, true);
    send(place.keycode, true);
    send(place.keycode, false);
    if (shift) send(shift_, false);
    if (place.level3) send(level3_, false);
  }

  std::vector<unsigned> release_held_modifiers() {
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    std::vector<unsigned> held;
    XModifierKeymap* modifiers = XGetModifierMapping(display_);
    if (!modifiers) return held;
    for (int i = 0; i < 8 * modifiers->max_keypermod; ++i) {
      unsigned keycode = modifiers->modifiermap[i];
      // Lock is a state, not a held key.
      if (keycode == 0 || i / modifiers->max_keypermod == LockMapIndex) continue;
      if ((keys[keycode / 8] & (1 << (keycode % 8))) && std::ranges::find(held, keycode) == held.end())
        held.push_back(keycode);
    }
    XFreeModifiermap(modifiers);
    for (unsigned keycode : held) send(keycode, false);
    return held;
  }

  Display* display_;
  InjectionLedger& ledger_;
  int min_keycode_ = 8, max_keycode_ = 255, per_keycode_ = 0;
  std::vector<KeySym> map_;
  std::map<KeySym, KeyPlace> places_;
  std::vector<unsigned> spare_;
  unsigned shift_ = 0, level3_ = 0;
  bool caps_lock_ = false;
};

}  // namespace

Expected<void, std::string> type_text(Display* display, InjectionLedger& ledger, std::u32string_view text) {
  return Typist(display, ledger).type(text);
}

}  // namespace velloran::os::linux_os
