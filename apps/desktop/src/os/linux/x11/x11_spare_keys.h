#pragma once
// The keycodes the keyboard map leaves empty, lent to characters the layout lacks. Each spare
// key holds two characters, plain and with Shift (the server gives a key set through the core
// map no reachable third level), all of a batch put in place by one change of the map, so that
// a program reading the map late still finds every character where it was pressed. A Latin-1
// letter takes a key of its own, small plain and capital with Shift: the server makes a lone
// one that pair anyway, so a capital alone on a plain level would type small. (It gives the
// Unicode keysyms no case.) Clearing gives the keys back empty.

#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct _XDisplay;

namespace velloran::os::linux_os {

// Where the levels sit in a key's row of the core map: plain, Shift, Level3, Level3 and Shift
// of the first group (the second group's two come between).
inline constexpr int kCoreLevelIndex[] = {0, 1, 4, 5};

// Where a character is typed: the key and the modifiers of its level.
struct KeyPlace {
  unsigned keycode;
  bool shift;
  bool level3;
};

class SpareKeys {
 public:
  // Without a Shift key each spare key holds one character.
  SpareKeys(std::vector<unsigned> keycodes, int per_keycode, bool has_shift);

  // Whether one batch holds these keysyms (distinct).
  bool holds(std::span<const unsigned long> keysyms) const;

  // Puts the keysyms (distinct, that one batch holds) on the spare keys in one change of the
  // map and waits until the server has made it; where each one is.
  std::map<unsigned long, KeyPlace> lend(_XDisplay* display, std::span<const unsigned long> keysyms);
  // Empties the keys lent, as they were before.
  void clear(_XDisplay* display);

 private:
  // The small and capital of a letter the server pairs; nullopt for a keysym lent alone.
  std::optional<std::pair<unsigned long, unsigned long>> cased_pair(unsigned long keysym) const;
  // Writes the rows of keysyms (per_keycode_ for each spare key) over runs of neighbouring codes.
  void write(_XDisplay* display, const std::vector<unsigned long>& rows);

  std::vector<unsigned> keycodes_;
  int per_keycode_;
  std::size_t levels_;
  bool lent_ = false;
};

}  // namespace velloran::os::linux_os
