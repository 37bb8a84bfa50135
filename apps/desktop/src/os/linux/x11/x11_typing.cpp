#include "os/linux/x11/x11_typing.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "os/linux/x11/x11_focus_catch_up.h"
#include "os/linux/x11/x11_spare_keys.h"

namespace velloran::os::linux_os {

namespace {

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
    std::vector<unsigned> spare;
    for (int keycode = min_keycode_; keycode <= max_keycode_; ++keycode) {
      bool empty = true;
      for (int level = 0; level < per_keycode_; ++level) {
        KeySym sym = sym_at(keycode, level);
        if (sym == NoSymbol) continue;
        empty = false;
        for (std::size_t i = 0; i < std::size(kCoreLevelIndex); ++i) {
          if (kCoreLevelIndex[i] != level || (i >= 2 && !level3_) || (i % 2 == 1 && !shift_)) continue;
          places_.try_emplace(sym, KeyPlace{static_cast<unsigned>(keycode), i % 2 == 1, i >= 2});
        }
      }
      if (empty) spare.push_back(static_cast<unsigned>(keycode));
    }
    spare_.emplace(std::move(spare), per_keycode_, shift_ != 0);
  }

  Expected<void, std::string> type(std::u32string_view text) {
    const auto held = release_held_modifiers();
    // Programs apply Caps Lock to a lent key's character on their own, so it is off meanwhile.
    XkbStateRec state{};
    const bool caps_lock = XkbGetState(display_, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
    if (caps_lock) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    std::size_t at = 0;
    Expected<void, std::string> result;
    while (at < text.size()) {
      // The characters the layout lacks go on the spare keys, as many at once as they hold. A key
      // keeps its character until the program has read every press of it.
      std::vector<KeySym> lent;
      std::size_t end = at;
      for (; end < text.size(); ++end) {
        KeySym sym = keysym_for(text[end]);
        if (places_.contains(sym) || std::ranges::find(lent, sym) != lent.end()) continue;
        lent.push_back(sym);
        if (!spare_->holds(lent)) {
          lent.pop_back();
          break;
        }
      }
      if (end == at) {
        result = std::unexpected(std::string("the keyboard has no spare key for a character it lacks"));
        break;
      }
      const auto remapped = lent.empty() ? std::map<KeySym, KeyPlace>{} : spare_->lend(display_, lent);
      for (; at < end; ++at) {
        KeySym sym = keysym_for(text[at]);
        auto found = places_.find(sym);
        press(found != places_.end() ? found->second : remapped.at(sym));
      }
      XSync(display_, False);
      if (!lent.empty()) wait_for_focus_to_catch_up(display_);
    }
    spare_->clear(display_);
    if (caps_lock) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    for (unsigned keycode : held) send(keycode, true);
    XSync(display_, False);
    return result;
  }

 private:
  KeySym sym_at(int keycode, int level) const {
    return map_[static_cast<std::size_t>(keycode - min_keycode_) * per_keycode_ + level];
  }

  void send(unsigned keycode, bool down) {
    ledger_.record(keycode, down);
    if (!XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime)) ledger_.withdraw_newest();
  }

  void press(const KeyPlace& place) {
    if (place.level3) send(level3_, true);
    if (place.shift) send(shift_, true);
    send(place.keycode, true);
    send(place.keycode, false);
    if (place.shift) send(shift_, false);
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
  std::optional<SpareKeys> spare_;
  unsigned shift_ = 0, level3_ = 0;
};

}  // namespace

Expected<void, std::string> type_text(Display* display, InjectionLedger& ledger, std::u32string_view text) {
  return Typist(display, ledger).type(text);
}

}  // namespace velloran::os::linux_os
