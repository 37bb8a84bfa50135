#pragma once
// Terminal windows known by their class, and the keys each kind pastes with: terminals keep
// Ctrl+V for the program running in them.

#include <cstdint>
#include <optional>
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

// The paste keys of the terminal this lower-cased window class names; nothing for a window
// that is not a terminal.
std::optional<PasteKeys> terminal_paste_keys(std::string_view lowered_class);

}  // namespace velloran::services
