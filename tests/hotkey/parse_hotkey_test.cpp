#include "platform/windows/input_hooks_keys.h"

#include <gtest/gtest.h>

using namespace velloran::platform::windows;

namespace {

ModifierState mods(bool ctrl, bool shift, bool alt, bool win) { return {ctrl, shift, alt, win}; }
const ModifierState kNone{};
const ModifierState kCtrl = mods(true, false, false, false);
const ModifierState kShift = mods(false, true, false, false);
const ModifierState kAlt = mods(false, false, true, false);
const ModifierState kWin = mods(false, false, false, true);

ParsedHotkey single(std::uint32_t key, ModifierState m) { return {key, m, true}; }
ParsedHotkey combo(std::optional<std::uint32_t> key, ModifierState m) { return {key, m, false}; }

struct ParseCase {
  const char* text;
  std::optional<ParsedHotkey> expected;
};

TEST(ParseHotkey, Table) {
  const ParseCase cases[] = {
      {"RightCtrl", single(0xA3, kCtrl)},
      {"rightctrl", single(0xA3, kCtrl)},
      {"  right ctrl \t", single(0xA3, kCtrl)},
      {"ctrl", single(0xA3, kCtrl)},
      {"lctrl", single(0xA2, kCtrl)},
      {"LeftControl", single(0xA2, kCtrl)},
      {"Shift", single(0xA1, kShift)},
      {"left shift", single(0xA0, kShift)},
      {"Option", single(0xA5, kAlt)},
      {"left option", single(0xA4, kAlt)},
      {"LWin", single(0x5B, kWin)},
      {"super", single(0x5C, kWin)},
      {"Ctrl+Shift+A", combo(0x41, mods(true, true, false, false))},
      {"ctrl + shift + a", combo(0x41, mods(true, true, false, false))},
      {"F9", combo(0x78, kNone)},
      {"f12", combo(0x7B, kNone)},
      {"Ctrl+Shift", combo(std::nullopt, mods(true, true, false, false))},
      {"Ctrl+Bogus+A", combo(0x41, kCtrl)},
      {"A+B", combo(0x41, kNone)},
      {"Menu+X", combo(0x58, kAlt)},
      {"Win+Space", combo(0x20, kWin)},
      {"Meta+Alt+Shift+Ctrl+7", combo(0x37, mods(true, true, true, true))},
      // Side-specific names that are not modifier words become the key.
      {"Ctrl+Left Ctrl", combo(0xA2, kCtrl)},
      {"Alt+RControl", combo(0xA3, kAlt)},
      {"Ctrl+;", combo(0xBA, kCtrl)},
      {"Ctrl+`", combo(0xC0, kCtrl)},
      {"Ctrl+PgDn", combo(0x22, kCtrl)},
      {"Shift+oem_3", combo(0xC0, kShift)},
      {"Ctrl++", combo(std::nullopt, kCtrl)},
      {"Bogus", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"F13", std::nullopt},
      {"F0", std::nullopt},
      {"Bogus+Nothing", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_hotkey(c.text), c.expected) << "text: '" << c.text << "'";
  }
}

TEST(KeyNameToVk, Table) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"a", 0x41},       {"z", 0x5A},        {"0", 0x30},        {"9", 0x39},      {"'", 0xDE},
      {",", 0xBC},       {"-", 0xBD},        {".", 0xBE},        {"/", 0xBF},      {"=", 0xBB},
      {"[", 0xDB},       {"\\", 0xDC},       {"]", 0xDD},        {"f1", 0x70},     {"f10", 0x79},
      {"up", 0x26},      {"left", 0x25},     {"esc", 0x1B},      {"return", 0x0D}, {"backspace", 0x08},
      {"ins", 0x2D},     {"end", 0x23},      {"pageup", 0x21},   {"tilde", 0xC0},  {"oem_5", 0xDC},
      {"plus", 0xBB},    {"lwindows", 0x5B}, {"right alt", 0xA5}, {"!", std::nullopt}, {"A", std::nullopt},
      {"f01", std::nullopt}, {"\xC3\xA9", std::nullopt}, {"spacebar", std::nullopt},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(key_name_to_vk(name), code) << "name: '" << name << "'";
}

TEST(HotkeyText, PrintsModifierStateAndKeyAsLogged) {
  EXPECT_EQ(fmt::format("{}", mods(true, false, true, false)),
            "ModifierState { ctrl: true, shift: false, alt: true, win: false }");
  EXPECT_EQ(describe_key(0xA3), "Some(163)");
  EXPECT_EQ(describe_key(std::nullopt), "None");
}

}  // namespace
