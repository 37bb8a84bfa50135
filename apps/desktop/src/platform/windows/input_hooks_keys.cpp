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

// The names that, as the whole hotkey text, make a single-modifier hotkey; a bare family
// name means the right-hand key.
constexpr std::array kSingleModifierNames = {
    NamedCode{"lshift", vk::kLeftShift},      NamedCode{"leftshift", vk::kLeftShift},
    NamedCode{"left shift", vk::kLeftShift},  NamedCode{"shift", vk::kRightShift},
    NamedCode{"rshift", vk::kRightShift},     NamedCode{"rightshift", vk::kRightShift},
    NamedCode{"right shift", vk::kRightShift}, NamedCode{"lctrl", vk::kLeftControl},
    NamedCode{"leftctrl", vk::kLeftControl},  NamedCode{"lcontrol", vk::kLeftControl},
    NamedCode{"left ctrl", vk::kLeftControl}, NamedCode{"leftcontrol", vk::kLeftControl},
    NamedCode{"ctrl", vk::kRightControl},     NamedCode{"rctrl", vk::kRightControl},
    NamedCode{"control", vk::kRightControl},  NamedCode{"rcontrol", vk::kRightControl},
    NamedCode{"rightctrl", vk::kRightControl}, NamedCode{"right ctrl", vk::kRightControl},
    NamedCode{"rightcontrol", vk::kRightControl}, NamedCode{"lalt", vk::kLeftMenu},
    NamedCode{"leftalt", vk::kLeftMenu},      NamedCode{"loption", vk::kLeftMenu},
    NamedCode{"left alt", vk::kLeftMenu},     NamedCode{"leftoption", vk::kLeftMenu},
    NamedCode{"left option", vk::kLeftMenu},  NamedCode{"alt", vk::kRightMenu},
    NamedCode{"ralt", vk::kRightMenu},        NamedCode{"option", vk::kRightMenu},
    NamedCode{"roption", vk::kRightMenu},     NamedCode{"rightalt", vk::kRightMenu},
    NamedCode{"right alt", vk::kRightMenu},   NamedCode{"rightoption", vk::kRightMenu},
    NamedCode{"right option", vk::kRightMenu}, NamedCode{"lwin", vk::kLeftWin},
    NamedCode{"leftwin", vk::kLeftWin},       NamedCode{"left win", vk::kLeftWin},
    NamedCode{"lwindows", vk::kLeftWin},      NamedCode{"leftwindows", vk::kLeftWin},
    NamedCode{"win", vk::kRightWin},          NamedCode{"rwin", vk::kRightWin},
    NamedCode{"meta", vk::kRightWin},         NamedCode{"super", vk::kRightWin},
    NamedCode{"windows", vk::kRightWin},      NamedCode{"rightwin", vk::kRightWin},
    NamedCode{"rwindows", vk::kRightWin},     NamedCode{"right win", vk::kRightWin},
    NamedCode{"rightwindows", vk::kRightWin},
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

struct ModifierWord {
  std::string_view word;
  Modifier modifier;
};

constexpr std::array kModifierWords = {
    ModifierWord{"ctrl", Modifier::Ctrl},      ModifierWord{"lctrl", Modifier::Ctrl},
    ModifierWord{"rctrl", Modifier::Ctrl},     ModifierWord{"control", Modifier::Ctrl},
    ModifierWord{"leftctrl", Modifier::Ctrl},  ModifierWord{"rightctrl", Modifier::Ctrl},
    ModifierWord{"shift", Modifier::Shift},    ModifierWord{"lshift", Modifier::Shift},
    ModifierWord{"rshift", Modifier::Shift},   ModifierWord{"leftshift", Modifier::Shift},
    ModifierWord{"rightshift", Modifier::Shift}, ModifierWord{"alt", Modifier::Alt},
    ModifierWord{"menu", Modifier::Alt},       ModifierWord{"lalt", Modifier::Alt},
    ModifierWord{"ralt", Modifier::Alt},       ModifierWord{"option", Modifier::Alt},
    ModifierWord{"leftalt", Modifier::Alt},    ModifierWord{"loption", Modifier::Alt},
    ModifierWord{"roption", Modifier::Alt},    ModifierWord{"rightalt", Modifier::Alt},
    ModifierWord{"leftoption", Modifier::Alt}, ModifierWord{"rightoption", Modifier::Alt},
    ModifierWord{"win", Modifier::Win},        ModifierWord{"meta", Modifier::Win},
    ModifierWord{"lwin", Modifier::Win},       ModifierWord{"rwin", Modifier::Win},
    ModifierWord{"super", Modifier::Win},      ModifierWord{"windows", Modifier::Win},
    ModifierWord{"leftwin", Modifier::Win},    ModifierWord{"rightwin", Modifier::Win},
};

template <std::size_t N>
std::optional<std::uint32_t> find_code(const std::array<NamedCode, N>& table, std::string_view name) {
  auto it = std::ranges::find(table, name, &NamedCode::name);
  if (it == table.end()) return std::nullopt;
  return it->code;
}

std::optional<Modifier> modifier_word(std::string_view word) {
  auto it = std::ranges::find(kModifierWords, word, &ModifierWord::word);
  if (it == kModifierWords.end()) return std::nullopt;
  return it->modifier;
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
  return find_code(kSingleModifierNames, name);
}

std::optional<ParsedHotkey> parse_hotkey(std::string_view text) {
  std::string whole = normalized(text);
  if (auto code = find_code(kSingleModifierNames, whole))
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
