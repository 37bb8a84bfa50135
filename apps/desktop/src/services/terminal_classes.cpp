#include "services/terminal_classes.h"

#include <array>
#include <cstdint>

namespace velloran::services {

namespace {

constexpr std::uint32_t kShiftKey = 0x10;
constexpr std::uint32_t kControlKey = 0x11;
constexpr std::uint32_t kInsertKey = 0x2D;
constexpr std::uint32_t kVKey = 0x56;
constexpr std::uint32_t kYKey = 0x59;

enum class Chord { CtrlV, CtrlShiftV, ShiftInsertPrimary, CtrlY };

struct TerminalClass {
  std::string_view name;
  // Console classes are matched anywhere in the class; the X class names, short and common
  // words among them ("st"), only as a whole word of it.
  bool substring;
  Chord chord;
};

// Checked in this order; the first hit decides.
constexpr std::array kTerminals{
    // Windows consoles.
    TerminalClass{"consolewindowclass", true, Chord::CtrlV},
    TerminalClass{"cascadia", true, Chord::CtrlV},
    TerminalClass{"windowsterminal", true, Chord::CtrlV},
    TerminalClass{"mintty", true, Chord::CtrlV},
    // The xterm family and its kin paste the primary selection with Shift+Insert.
    TerminalClass{"xterm", false, Chord::ShiftInsertPrimary},
    TerminalClass{"uxterm", false, Chord::ShiftInsertPrimary},
    TerminalClass{"urxvt", false, Chord::ShiftInsertPrimary},
    TerminalClass{"urxvtd", false, Chord::ShiftInsertPrimary},
    TerminalClass{"rxvt", false, Chord::ShiftInsertPrimary},
    TerminalClass{"mrxvt", false, Chord::ShiftInsertPrimary},
    TerminalClass{"aterm", false, Chord::ShiftInsertPrimary},
    TerminalClass{"eterm", false, Chord::ShiftInsertPrimary},
    TerminalClass{"mlterm", false, Chord::ShiftInsertPrimary},
    // PuTTY's terminal (the primary selection unless set otherwise) and termit (the clipboard)
    // paste with Shift+Insert too.
    TerminalClass{"pterm", false, Chord::ShiftInsertPrimary},
    TerminalClass{"termit", false, Chord::ShiftInsertPrimary},
    // The rest paste the clipboard with Ctrl+Shift+V.
    TerminalClass{"gnome-terminal", false, Chord::CtrlShiftV},
    TerminalClass{"kgx", false, Chord::CtrlShiftV},
    TerminalClass{"org.gnome.console", false, Chord::CtrlShiftV},
    TerminalClass{"ptyxis", false, Chord::CtrlShiftV},
    TerminalClass{"konsole", false, Chord::CtrlShiftV},
    TerminalClass{"yakuake", false, Chord::CtrlShiftV},
    TerminalClass{"xfce4-terminal", false, Chord::CtrlShiftV},
    TerminalClass{"mate-terminal", false, Chord::CtrlShiftV},
    TerminalClass{"lxterminal", false, Chord::CtrlShiftV},
    TerminalClass{"qterminal", false, Chord::CtrlShiftV},
    TerminalClass{"io.elementary.terminal", false, Chord::CtrlShiftV},
    TerminalClass{"deepin-terminal", false, Chord::CtrlShiftV},
    TerminalClass{"tilix", false, Chord::CtrlShiftV},
    TerminalClass{"terminator", false, Chord::CtrlShiftV},
    TerminalClass{"guake", false, Chord::CtrlShiftV},
    TerminalClass{"tilda", false, Chord::CtrlShiftV},
    TerminalClass{"sakura", false, Chord::CtrlShiftV},
    TerminalClass{"terminology", false, Chord::CtrlShiftV},
    TerminalClass{"cool-retro-term", false, Chord::CtrlShiftV},
    TerminalClass{"blackbox", false, Chord::CtrlShiftV},
    TerminalClass{"kitty", false, Chord::CtrlShiftV},
    TerminalClass{"alacritty", false, Chord::CtrlShiftV},
    TerminalClass{"wezterm", false, Chord::CtrlShiftV},
    TerminalClass{"ghostty", false, Chord::CtrlShiftV},
    TerminalClass{"foot", false, Chord::CtrlShiftV},
    TerminalClass{"footclient", false, Chord::CtrlShiftV},
    TerminalClass{"contour", false, Chord::CtrlShiftV},
    TerminalClass{"tabby", false, Chord::CtrlShiftV},
    TerminalClass{"st", false, Chord::CtrlShiftV},
    // Not a terminal, but like one Emacs keeps Ctrl+V for itself (it scrolls): its paste is
    // Ctrl+Y, which yanks the clipboard in every buffer, with CUA keys on too.
    TerminalClass{"emacs", false, Chord::CtrlY},
};

// The whole name, or its first part before a dash ("st-256color", "wezterm-gui") or last after
// a dot ("org.wezfurlong.wezterm").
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
      return shift_insert_paste(true);
    case Chord::CtrlY:
      return {{kControlKey, kYKey}, false};
    case Chord::CtrlV:
      break;
  }
  return ctrl_v_paste();
}

}  // namespace

PasteKeys ctrl_v_paste() { return {{kControlKey, kVKey}, false}; }

PasteKeys shift_insert_paste(bool desktop_has_primary_selection) {
  return {{kShiftKey, kInsertKey}, desktop_has_primary_selection};
}

std::optional<PasteKeys> terminal_paste_keys(std::span<const std::string> lowered_names) {
  for (const auto& terminal : kTerminals) {
    for (std::string_view name : lowered_names) {
      if (name.empty()) continue;
      const bool hit = terminal.substring ? name.find(terminal.name) != std::string_view::npos
                                          : names_terminal(name, terminal.name);
      if (hit) return keys_of(terminal.chord);
    }
  }
  return std::nullopt;
}

}  // namespace velloran::services
