#include "os/linux/x11/x11_spare_keys.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace velloran::os::linux_os {

SpareKeys::SpareKeys(std::vector<unsigned> keycodes, int per_keycode, bool has_shift)
    : keycodes_(std::move(keycodes)), per_keycode_(std::max(per_keycode, 1)) {
  levels_ = has_shift && per_keycode_ > kCoreLevelIndex[1] ? 2 : 1;
}

std::map<unsigned long, KeyPlace> SpareKeys::lend(Display* display, std::span<const unsigned long> keysyms) {
  std::vector<unsigned long> rows(keycodes_.size() * static_cast<std::size_t>(per_keycode_), NoSymbol);
  std::map<unsigned long, KeyPlace> places;
  // Plain levels first, so that a short batch needs no Shift.
  for (std::size_t i = 0; i < keysyms.size() && i < capacity(); ++i) {
    const std::size_t key = i % keycodes_.size(), level = i / keycodes_.size();
    rows[key * static_cast<std::size_t>(per_keycode_) + static_cast<std::size_t>(kCoreLevelIndex[level])] = keysyms[i];
    places.emplace(keysyms[i], KeyPlace{keycodes_[key], level == 1, false});
  }
  write(display, rows);
  lent_ = true;
  return places;
}

void SpareKeys::clear(Display* display) {
  if (!lent_) return;
  write(display, std::vector<unsigned long>(keycodes_.size() * static_cast<std::size_t>(per_keycode_), NoSymbol));
  lent_ = false;
}

void SpareKeys::write(Display* display, const std::vector<unsigned long>& rows) {
  // One request per run of neighbouring codes: the keys between them are the user's.
  for (std::size_t first = 0; first < keycodes_.size();) {
    std::size_t end = first + 1;
    while (end < keycodes_.size() && keycodes_[end] == keycodes_[end - 1] + 1) ++end;
    std::vector<KeySym> run(rows.begin() + static_cast<std::ptrdiff_t>(first * per_keycode_),
                            rows.begin() + static_cast<std::ptrdiff_t>(end * per_keycode_));
    XChangeKeyboardMapping(display, static_cast<int>(keycodes_[first]), per_keycode_, run.data(),
                           static_cast<int>(end - first));
    first = end;
  }
  // Once answered, every client has the notice of the change ahead of the keys we press next.
  XSync(display, False);
}

}  // namespace velloran::os::linux_os
