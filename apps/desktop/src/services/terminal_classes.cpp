#include "services/terminal_classes.h"

#include <array>
#include <cstdint>

namespace velloran::services {

namespace {

constexpr std::uint32_t kShiftKey = 0x10;
constexpr std::uint32_t kControlKey = 0x11;
constexpr std::uint32_t kInsertKey = 0x2D;
constexpr std::uint32_t kVKey = 0x56;

enum class Chord { CtrlV, CtrlShiftV, ShiftInsertPrimary };

struct TerminalClass {
  std::string_view name;
  // Console classes are matched anywhere in the class; the X class names, short and common
  // words among them ("st"), only as a whole word of it.
  bool substring;
  Chord chord;
};

constexpr std::array<TerminalClass, 27> kTerminals{{
    {"consolewindowclass", true, Chord::CtrlV},
    {"cascadia", true, Chord::CtrlV},
    {"windowsterminal", true, Chord::CtrlV},
    {"mintty", true, Chord::CtrlV},
    {"xterm", false, Chord::ShiftInsertPrimary},
    {"uxterm", false, Chord::ShiftInsertPrimary},
    {"urxvt", false, Chord::ShiftInsertPrimary},
    {"rxvt", false, Chord::ShiftInsertPrimary},
    {"eterm", false, Chord::ShiftInsertPrimary},
    {"gnome-terminal", false, Chord::CtrlShiftV},
    {"konsole", false, Chord::CtrlShiftV},
    {"xfce4-terminal", false, Chord::CtrlShiftV},
    {"mate-terminal", false, Chord::CtrlShiftV},
    {"lxterminal", false, Chord::CtrlShiftV},
    {"qterminal", false, Chord::CtrlShiftV},
    {"tilix", false, Chord::CtrlShiftV},
    {"terminator", false, Chord::CtrlShiftV},
    {"kitty", false, Chord::CtrlShiftV},
    {"alacritty", false, Chord::CtrlShiftV},
    {"wezterm", false, Chord::CtrlShiftV},
    {"st", false, Chord::CtrlShiftV},
    {"sakura", false, Chord::CtrlShiftV},
    {"terminology", false, Chord::CtrlShiftV},
    {"foot", false, Chord::CtrlShiftV},
    {"guake", false, Chord::CtrlShiftV},
    {"tilda", false, Chord::CtrlShiftV},
    {"deepin-terminal", false, Chord::CtrlShiftV},
}};

// The whole class, or its first part before a dash ("st-256color") or last after a dot
// ("org.wezfurlong.wezterm").
bool names_terminal(std::string_view lowered, std::string_view name) {
  if (lowered == name) return true;
  if (lowered.starts_with(name) && lowered.size() > name.size() && lowered[name.size()] == '-') return true;
  return lowered.ends_with(name) && lowered.size() > name.size() && lowered[lowered.size() - name.size() - 1] == '.';
}

PasteKeys keys_of(Chord chord) {
  switch (chord) {
    case Chord::CtrlShiftV:
      return {{kControlKey, kShiftKey, kVKey}, false};
    case Chord::ShiftInsertPrimary:
      return {{kShiftKey, kInsertKey}, true};
    case Chord::CtrlV:
      break;
  }
  return ctrl_v_paste();
}

}  // namespace

PasteKeys ctrl_v_paste() { return {{kControlKey, kVKey}, false}; }

std::optional<PasteKeys> terminal_paste_keys(std::string_view lowered_class) {
  for (const auto& terminal : kTerminals) {
    const bool hit = terminal.substring ? lowered_class.find(terminal.name) != std::string_view::npos
                                        : names_terminal(lowered_class, terminal.name);
    if (hit) return keys_of(terminal.chord);
  }
  return std::nullopt;
}

}  // namespace velloran::services
