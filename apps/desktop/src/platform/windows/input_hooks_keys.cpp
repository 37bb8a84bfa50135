#include "platform/windows/input_hooks_keys.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "support/option_text.h"
#include "support/utf8.h"

namespace velloran::platform::windows {

namespace {

struct NamedCode {
  std::string_view name;
  std::uint32_t code;
};

constexpr std::array kNamedKeys = {
    NamedCode{"up", 0x26},          NamedCode{"down", 0x28},          NamedCode{"left", 0x25},
    NamedCode{"right", 0x27},       NamedCode{"tab", 0x09},           NamedCode{"esc", 0x1B},
    NamedCode{"escape", 0x1B},      NamedCode{"space", 0x20},         NamedCode{"enter", 0x0D},
    NamedCode{"return", 0x0D},      NamedCode{"backspace", 0x08},     NamedCode{"del", 0x2E},
    NamedCode{"delete", 0x2E},      NamedCode{"ins", 0x2D},           NamedCode{"insert", 0x2D},
    NamedCode{"home", 0x24},        NamedCode{"end", 0x23},           NamedCode{"pgup", 0x21},
    NamedCode{"pageup", 0x21},      NamedCode{"pgdn", 0x22},          NamedCode{"pagedown", 0x22},
    NamedCode{"dot", 0xBE},         NamedCode{"period", 0xBE},        NamedCode{"oem_period", 0xBE},
    NamedCode{"dash", 0xBD},        NamedCode{"minus", 0xBD},         NamedCode{"oem_minus", 0xBD},
    NamedCode{"plus", 0xBB},        NamedCode{"equal", 0xBB},         NamedCode{"equals", 0xBB},
    NamedCode{"oem_plus", 0xBB},    NamedCode{"comma", 0xBC},         NamedCode{"oem_comma", 0xBC},
    NamedCode{"slash", 0xBF},       NamedCode{"forwardslash", 0xBF},  NamedCode{"oem_2", 0xBF},
    NamedCode{"semicolon", 0xBA},   NamedCode{"oem_1", 0xBA},         NamedCode{"quote", 0xDE},
    NamedCode{"apostrophe", 0xDE},  NamedCode{"oem_7", 0xDE},         NamedCode{"grave", 0xC0},
    NamedCode{"tilde", 0xC0},       NamedCode{"backquote", 0xC0},     NamedCode{"oem_3", 0xC0},
    NamedCode{"bracketleft", 0xDB}, NamedCode{"oem_4", 0xDB},         NamedCode{"backslash", 0xDC},
    NamedCode{"oem_5", 0xDC},       NamedCode{"bracketright", 0xDD},  NamedCode{"oem_6", 0xDD},
};

constexpr std::array<std::pair<char, std::uint32_t>, 11> kPunctuation = {{
    {'\'', 0xDE}, {',', 0xBC}, {'-', 0xBD}, {'.', 0xBE}, {'/', 0xBF}, {';', 0xBA},
    {'=', 0xBB}, {'[', 0xDB}, {'\\', 0xDC}, {']', 0xDD}, {'`', 0xC0},
}};

enum class Modifier { Ctrl, Shift, Alt, Win };

// Which key a name means as the whole hotkey text; None: it is no single-modifier hotkey.
enum class Side { Left, Right, None };

struct ModifierName {
  std::string_view name;
  Modifier family;
  Side side;
  bool in_combination;  // names the family (either key) before a '+'
};

// A bare family name means the right-hand key alone, but either key in a combination.
constexpr ModifierName kModifierNames[] = {
    {"lctrl", Modifier::Ctrl, Side::Left, true},
    {"leftctrl", Modifier::Ctrl, Side::Left, true},
    {"lcontrol", Modifier::Ctrl, Side::Left, false},
    {"left ctrl", Modifier::Ctrl, Side::Left, false},
    {"leftcontrol", Modifier::Ctrl, Side::Left, false},
    {"ctrl", Modifier::Ctrl, Side::Right, true},
    {"rctrl", Modifier::Ctrl, Side::Right, true},
    {"control", Modifier::Ctrl, Side::Right, true},
    {"rcontrol", Modifier::Ctrl, Side::Right, false},
    {"rightctrl", Modifier::Ctrl, Side::Right, true},
    {"right ctrl", Modifier::Ctrl, Side::Right, false},
    {"rightcontrol", Modifier::Ctrl, Side::Right, false},
    {"lshift", Modifier::Shift, Side::Left, true},
    {"leftshift", Modifier::Shift, Side::Left, true},
    {"left shift", Modifier::Shift, Side::Left, false},
    {"shift", Modifier::Shift, Side::Right, true},
    {"rshift", Modifier::Shift, Side::Right, true},
    {"rightshift", Modifier::Shift, Side::Right, true},
    {"right shift", Modifier::Shift, Side::Right, false},
    {"lalt", Modifier::Alt, Side::Left, true},
    {"leftalt", Modifier::Alt, Side::Left, true},
    {"loption", Modifier::Alt, Side::Left, true},
    {"left alt", Modifier::Alt, Side::Left, false},
    {"leftoption", Modifier::Alt, Side::Left, true},
    {"left option", Modifier::Alt, Side::Left, false},
    {"alt", Modifier::Alt, Side::Right, true},
    {"ralt", Modifier::Alt, Side::Right, true},
    {"option", Modifier::Alt, Side::Right, true},
    {"roption", Modifier::Alt, Side::Right, true},
    {"rightalt", Modifier::Alt, Side::Right, true},
    {"right alt", Modifier::Alt, Side::Right, false},
    {"rightoption", Modifier::Alt, Side::Right, true},
    {"right option", Modifier::Alt, Side::Right, false},
    {"menu", Modifier::Alt, Side::None, true},
    {"lwin", Modifier::Win, Side::Left, true},
    {"leftwin", Modifier::Win, Side::Left, true},
    {"left win", Modifier::Win, Side::Left, false},
    {"lwindows", Modifier::Win, Side::Left, false},
    {"leftwindows", Modifier::Win, Side::Left, false},
    {"win", Modifier::Win, Side::Right, true},
    {"rwin", Modifier::Win, Side::Right, true},
    {"meta", Modifier::Win, Side::Right, true},
    {"super", Modifier::Win, Side::Right, true},
    {"windows", Modifier::Win, Side::Right, true},
    {"rightwin", Modifier::Win, Side::Right, true},
    {"rwindows", Modifier::Win, Side::Right, false},
    {"right win", Modifier::Win, Side::Right, false},
    {"rightwindows", Modifier::Win, Side::Right, false},
};

template <std::size_t N>
std::optional<std::uint32_t> find_code(const std::array<NamedCode, N>& table, std::string_view name) {
  auto it = std::ranges::find(table, name, &NamedCode::name);
  if (it == table.end()) return std::nullopt;
  return it->code;
}

std::optional<Modifier> modifier_word(std::string_view word) {
  auto it = std::ranges::find(kModifierNames, word, &ModifierName::name);
  if (it == std::ranges::end(kModifierNames) || !it->in_combination) return std::nullopt;
  return it->family;
}

std::uint32_t code_of(Modifier family, bool left) {
  switch (family) {
    case Modifier::Ctrl: return left ? vk::kLeftControl : vk::kRightControl;
    case Modifier::Shift: return left ? vk::kLeftShift : vk::kRightShift;
    case Modifier::Alt: return left ? vk::kLeftMenu : vk::kRightMenu;
    case Modifier::Win: return left ? vk::kLeftWin : vk::kRightWin;
  }
  return 0;
}

std::optional<std::uint32_t> single_modifier_code(std::string_view name) {
  auto it = std::ranges::find(kModifierNames, name, &ModifierName::name);
  if (it == std::ranges::end(kModifierNames) || it->side == Side::None) return std::nullopt;
  return code_of(it->family, it->side == Side::Left);
}

void set_modifier(ModifierState& state, Modifier modifier) {
  switch (modifier) {
    case Modifier::Ctrl: state.ctrl = true; break;
    case Modifier::Shift: state.shift = true; break;
    case Modifier::Alt: state.alt = true; break;
    case Modifier::Win: state.win = true; break;
  }
}

ModifierState family_of(std::uint32_t code) {
  ModifierState state;
  switch (code) {
    case vk::kLeftShift:
    case vk::kRightShift: state.shift = true; break;
    case vk::kLeftControl:
    case vk::kRightControl: state.ctrl = true; break;
    case vk::kLeftMenu:
    case vk::kRightMenu: state.alt = true; break;
    default: state.win = true; break;
  }
  return state;
}

// The names are ASCII; other bytes are left as they are and then match nothing.
std::string normalized(std::string_view text) {
  std::string out(support::trim_white_space(text));
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return out;
}

std::vector<std::string> split_at_plus(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    parts.emplace_back(support::trim_white_space(text.substr(start, plus - start)));
    if (plus == std::string_view::npos) return parts;
    start = plus + 1;
  }
}

}  // namespace

std::optional<std::uint32_t> key_name_to_vk(std::string_view name) {
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') return 0x41 + std::uint32_t(c - 'a');
    if (c >= '0' && c <= '9') return 0x30 + std::uint32_t(c - '0');
    for (auto [symbol, code] : kPunctuation)
      if (symbol == c) return code;
    return std::nullopt;
  }
  for (std::uint32_t n = 1; n <= 12; ++n)
    if (name == fmt::format("f{}", n)) return 0x70 + (n - 1);
  if (auto code = find_code(kNamedKeys, name)) return code;
  return single_modifier_code(name);
}

std::optional<ParsedHotkey> parse_hotkey(std::string_view text) {
  std::string whole = normalized(text);
  if (auto code = single_modifier_code(whole))
    return ParsedHotkey{.key = *code, .modifiers = family_of(*code), .is_single_modifier = true};

  ModifierState modifiers;
  bool any_modifier = false;
  std::optional<std::uint32_t> key;
  for (const std::string& part : split_at_plus(whole)) {
    if (auto modifier = modifier_word(part)) {
      set_modifier(modifiers, *modifier);
      any_modifier = true;
    } else if (!key) {
      key = key_name_to_vk(part);
    }
  }
  if (!any_modifier && !key) return std::nullopt;
  return ParsedHotkey{.key = key, .modifiers = modifiers, .is_single_modifier = false};
}

std::optional<std::uint32_t> generic_modifier_code(std::uint32_t vk_code) {
  switch (vk_code) {
    case vk::kLeftShift:
    case vk::kRightShift: return vk::kShift;
    case vk::kLeftControl:
    case vk::kRightControl: return vk::kControl;
    case vk::kLeftMenu:
    case vk::kRightMenu: return vk::kMenu;
    default: return std::nullopt;
  }
}

std::string describe_key(std::optional<std::uint32_t> key) {
  return support::option_text(key);
}

}  // namespace velloran::platform::windows
