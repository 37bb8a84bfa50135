#pragma once
// Terminal windows known by their class, and the keys each kind pastes with: terminals keep
// Ctrl+V for the program running in them, as Emacs keeps it for itself.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::services {

struct PasteKeys {
  // Virtual keys pressed in this order and released in reverse.
  std::vector<std::uint32_t> chord;
  // The xterm family pastes the primary selection with its chord, not the clipboard.
  bool from_primary_selection = false;

  bool operator==(const PasteKeys&) const = default;
};

PasteKeys ctrl_v_paste();
// Shift+Insert pastes the clipboard in most programs and the primary selection in the xterm
// family, so the text goes to both where the desktop has a primary selection.
PasteKeys shift_insert_paste(bool desktop_has_primary_selection);

// The paste keys of the terminal one of these lower-cased names names (the window's class
// names, the file name of its program); nothing for a window that is not a terminal.
std::optional<PasteKeys> terminal_paste_keys(std::span<const std::string> lowered_names);

}  // namespace velloran::services
