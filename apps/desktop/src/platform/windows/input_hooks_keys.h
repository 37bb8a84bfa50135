#pragma once
// The hotkey text of the settings and what it parses into: virtual-key names, modifier words
// and the two shapes of a main hotkey.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velloran::platform::windows {

inline constexpr std::string_view kInputHooksTarget = "marvolen::platform::windows::input_hooks";

namespace vk {
inline constexpr std::uint32_t kShift = 0x10;
inline constexpr std::uint32_t kControl = 0x11;
inline constexpr std::uint32_t kMenu = 0x12;
inline constexpr std::uint32_t kEscape = 0x1B;
inline constexpr std::uint32_t kLeftWin = 0x5B;
inline constexpr std::uint32_t kRightWin = 0x5C;
inline constexpr std::uint32_t kLeftShift = 0xA0;
inline constexpr std::uint32_t kRightShift = 0xA1;
inline constexpr std::uint32_t kLeftControl = 0xA2;
inline constexpr std::uint32_t kRightControl = 0xA3;
inline constexpr std::uint32_t kLeftMenu = 0xA4;
inline constexpr std::uint32_t kRightMenu = 0xA5;
}  // namespace vk

struct ModifierState {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool win = false;
  friend bool operator==(const ModifierState&, const ModifierState&) = default;
};

// One side-specific modifier alone (key is that key, modifiers only its family), or a
// combination of any modifiers with a key or none.
struct ParsedHotkey {
  std::optional<std::uint32_t> key;
  ModifierState modifiers;
  bool is_single_modifier = false;
  friend bool operator==(const ParsedHotkey&, const ParsedHotkey&) = default;
};

// The name of one key, already trimmed and lower-cased.
std::optional<std::uint32_t> key_name_to_vk(std::string_view name);

// Nothing when the text names neither a key nor a modifier.
std::optional<ParsedHotkey> parse_hotkey(std::string_view text);

// The family generic code of a side-specific modifier (0x10 for either Shift and so on);
// nothing for the Windows keys and every other key.
std::optional<std::uint32_t> generic_modifier_code(std::uint32_t vk_code);

// "Some(163)" or "None".
std::string describe_key(std::optional<std::uint32_t> key);

}  // namespace velloran::platform::windows

// "ModifierState { ctrl: true, shift: false, alt: false, win: false }"
template <>
struct fmt::formatter<velloran::platform::windows::ModifierState> : fmt::formatter<std::string_view> {
  auto format(const velloran::platform::windows::ModifierState& m, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "ModifierState {{ ctrl: {}, shift: {}, alt: {}, win: {} }}", m.ctrl, m.shift,
                          m.alt, m.win);
  }
};
