#include "os/linux/x11/x11_spare_keys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <set>

namespace velloran::os::linux_os {

SpareKeys::SpareKeys(std::vector<unsigned> keycodes, int per_keycode, bool has_shift)
    : keycodes_(std::move(keycodes)), per_keycode_(std::max(per_keycode, 1)) {
  levels_ = has_shift && per_keycode_ > kCoreLevelIndex[1] ? 2 : 1;
}

std::optional<std::pair<unsigned long, unsigned long>> SpareKeys::cased_pair(unsigned long keysym) const {
  if (levels_ < 2 || keysym > 0xFF) return std::nullopt;
  KeySym lower = 0, upper = 0;
  XConvertCase(keysym, &lower, &upper);
  if (lower == upper || lower > 0xFF || upper > 0xFF) return std::nullopt;
  return std::pair{lower, upper};
}

bool SpareKeys::holds(std::span<const unsigned long> keysyms) const {
  std::set<unsigned long> pairs;
  std::size_t alone = 0;
  for (unsigned long keysym : keysyms) {
    if (auto pair = cased_pair(keysym))
      pairs.insert(pair->first);
    else
      ++alone;
  }
  return pairs.size() <= keycodes_.size() && (alone + levels_ - 1) / levels_ <= keycodes_.size() - pairs.size();
}

std::map<unsigned long, KeyPlace> SpareKeys::lend(Display* display, std::span<const unsigned long> keysyms) {
  std::vector<unsigned long> rows(keycodes_.size() * static_cast<std::size_t>(per_keycode_), NoSymbol);
  std::map<unsigned long, KeyPlace> places;
  auto put = [&](std::size_t key, std::size_t level, unsigned long keysym) {
    rows[key * static_cast<std::size_t>(per_keycode_) + static_cast<std::size_t>(kCoreLevelIndex[level])] = keysym;
    places.emplace(keysym, KeyPlace{keycodes_[key], level == 1, false});
  };
  // The letters' keys first, then the others plain levels first, so that a short batch needs no
  // Shift but for capitals.
  std::size_t key = 0;
  std::vector<unsigned long> alone;
  for (unsigned long keysym : keysyms) {
    auto pair = cased_pair(keysym);
    if (!pair) {
      alone.push_back(keysym);
    } else if (!places.contains(keysym) && key < keycodes_.size()) {
      put(key, 0, pair->first);
      put(key, 1, pair->second);
      ++key;
    }
  }
  const std::size_t first = key, keys = keycodes_.size() - first;
  for (std::size_t i = 0; keys > 0 && i < alone.size() && i < keys * levels_; ++i)
    put(first + i % keys, i / keys, alone[i]);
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
