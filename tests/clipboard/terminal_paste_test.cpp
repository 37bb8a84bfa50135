// Terminals known by their window class or program paste with their own keys; everything else
// with Ctrl+V. The primary selection they may paste from is given back as the clipboard is.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "insertion_rig.h"
#include "services/smart_insert.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using services::InsertStrategy;
using settings::ClipboardHandling;
using settings::PasteMethod;

using Keys = std::vector<std::pair<std::uint32_t, bool>>;
const Keys kCtrlShiftV = {{0x11, true}, {0x10, true}, {0x56, true}, {0x56, false}, {0x10, false}, {0x11, false}};
const Keys kCtrlY = {{0x11, true}, {0x59, true}, {0x59, false}, {0x11, false}};

TEST(TerminalPaste, EachTerminalPastesWithItsOwnKeys) {
  struct Case {
    std::u16string window_class;
    Keys keys;
    bool primary;  // the primary selection holds the text as well
    bool terminal;
    // X's other class name, and the window's program; empty for none.
    std::u16string instance{};
    std::u16string program{};
  };
  const std::vector<Case> cases = {
      // Known by the class.
      {u"XTerm", kShiftInsert, true, true},
      {u"UXTerm", kShiftInsert, true, true},
      {u"URxvt", kShiftInsert, true, true},
      {u"mlterm", kShiftInsert, true, true},
      {u"Pterm", kShiftInsert, true, true},
      {u"Termit", kShiftInsert, true, true},
      {u"Xfce4-terminal", kCtrlShiftV, false, true},
      {u"Gnome-terminal", kCtrlShiftV, false, true},
      {u"Kgx", kCtrlShiftV, false, true},
      {u"org.gnome.Console", kCtrlShiftV, false, true},
      {u"org.gnome.Ptyxis", kCtrlShiftV, false, true},
      {u"com.mitchellh.ghostty", kCtrlShiftV, false, true},
      {u"konsole", kCtrlShiftV, false, true},
      {u"kitty", kCtrlShiftV, false, true},
      {u"Alacritty", kCtrlShiftV, false, true},
      {u"org.wezfurlong.wezterm", kCtrlShiftV, false, true},
      {u"St", kCtrlShiftV, false, true},
      {u"st-256color", kCtrlShiftV, false, true},
      {u"ConsoleWindowClass", kCtrlV, false, true},
      // Not a terminal, but Ctrl+V is no paste there either.
      {u"Emacs", kCtrlY, false, true, u"emacs"},
      // Known by the instance name when the user picked the class.
      {u"MyShell", kShiftInsert, true, true, u"xterm"},
      // Known by the program when both class names are the user's.
      {u"MyShell", kShiftInsert, true, true, u"myshell", u"/usr/bin/xterm"},
      {u"Work", kCtrlShiftV, false, true, u"work", u"/usr/bin/wezterm-gui"},
      {u"Work", kCtrlV, false, true, u"", u"C:\\Program Files\\WindowsApps\\WindowsTerminal.exe"},
      // Not terminals, though the names hold a terminal's.
      {u"Steam", kCtrlV, false, false, u"steam", u"/usr/games/steam"},
      {u"Firefox-esr", kCtrlV, false, false, u"Navigator", u"/usr/lib/firefox-esr/firefox-esr"},
      {u"Kittyhawk", kCtrlV, false, false},
      {u"Mousepad", kCtrlV, false, false, u"mousepad", u"/usr/bin/mousepad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(support::utf16_to_utf8_lossy(c.window_class + u" " + c.instance + u" " + c.program));
    InsertionRig rig;
    constexpr std::uint32_t kProcess = 4321;
    if (!c.program.empty()) rig.windows->set_process(kProcess, {.image_path = c.program});
    // A terminal that reports no focused control still counts as one.
    std::optional<os::WindowId> focus;
    if (!c.terminal) focus = rig.windows->add_window({.class_name = u"Canvas"});
    rig.windows->set_foreground(rig.windows->add_window({.process_id = c.program.empty() ? 0 : kProcess,
                                                         .class_name = c.window_class,
                                                         .focused_control = focus,
                                                         .instance_name = c.instance}));
    rig.primary->set_text("selected before");
    auto used = services::SmartInsertService(rig.desktop()).insert_text("ls \u00E9", PasteMethod::Smart,
                                                                         ClipboardHandling::CopyToClipboard);
    ASSERT_TRUE(used.has_value()) << used.error();
    EXPECT_EQ(used->strategy, InsertStrategy::ClipboardTransient);
    EXPECT_EQ(rig.keys(), c.keys);
    EXPECT_EQ(rig.clipboard->text(), "ls \u00E9");
    EXPECT_EQ(rig.primary->text(), c.primary ? "ls \u00E9" : "selected before");
    EXPECT_EQ(rig.log->contains(log::Level::Info, "SmartInsertService: Terminal detected -> ClipboardTransient"),
              c.terminal);
  }
}

// Shift+Insert pastes the clipboard in most programs and the primary selection in the xterm
// family: both hold the text where the desktop has both.
TEST(TerminalPaste, ShiftInsertPressesShiftInsertWithTheTextInEverySelection) {
  for (const bool has_primary : {true, false}) {
    SCOPED_TRACE(has_primary ? "with a primary selection" : "without one");
    InsertionRig rig;
    rig.show_window(u"Gedit", u"GtkEntry");
    rig.primary->set_text("selected before");
    auto desktop = rig.desktop();
    if (!has_primary) desktop.primary_selection.reset();
    auto used = services::SmartInsertService(desktop).insert_text("hi", PasteMethod::ShiftInsert,
                                                                  ClipboardHandling::CopyToClipboard);
    ASSERT_TRUE(used.has_value()) << used.error();
    EXPECT_EQ(used->strategy, InsertStrategy::ClipboardTransient);
    EXPECT_EQ(rig.keys(), kShiftInsert);
    EXPECT_EQ(rig.clipboard->text(), "hi");
    EXPECT_EQ(rig.primary->text(), has_primary ? "hi" : "selected before");
  }
}

// The clipboard holds "abc" and the primary selection "selected" before; the paste keys go out
// 50 ms after the call starts.
TEST(TerminalPaste, ThePrimarySelectionComesBackAsTheClipboardDoes) {
  struct Case {
    std::string name;
    std::u16string window_class;
    PasteMethod method;
    ClipboardHandling handling;
    // Another program takes the primary selection with this text this long after the keystroke.
    std::optional<std::pair<std::chrono::milliseconds, std::string>> selected;
    std::optional<std::string> primary_after;
    std::optional<std::string> clipboard_after;
    std::vector<std::string> lines;
  };
  const std::string restored = "SmartInsertService: clipboard_restore=restored wait_ms=250";
  const std::vector<Case> cases = {
      {"nobody selects", u"XTerm", PasteMethod::Smart, ClipboardHandling::DontModify, std::nullopt, "selected", "abc",
       {restored, "SmartInsertService: primary_selection_restore=restored wait_ms=250"}},
      {"shift_insert", u"Gedit", PasteMethod::ShiftInsert, ClipboardHandling::DontModify, std::nullopt, "selected",
       "abc", {restored, "SmartInsertService: primary_selection_restore=restored wait_ms=250"}},
      {"the user selects", u"XTerm", PasteMethod::Smart, ClipboardHandling::DontModify, {{100ms, "mine"}}, "mine",
       "abc",
       {restored, "SmartInsertService: primary_selection_restore=skipped(user_changed_primary_selection) wait_ms=250 "
                  "mismatch_streak=1 required_streak=1"}},
      {"copy to clipboard", u"XTerm", PasteMethod::Smart, ClipboardHandling::CopyToClipboard, std::nullopt, "x", "x",
       {}},
      {"a terminal that pastes the clipboard", u"Kgx", PasteMethod::Smart, ClipboardHandling::DontModify, std::nullopt,
       "selected", "abc", {restored}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InsertionRig rig;
    rig.show_window(c.window_class, u"Canvas");
    rig.clipboard->set_text("abc");
    rig.primary->set_text("selected");
    if (c.selected) rig.primary->copy_at(rig.clock.steady_now() + 50ms + c.selected->first, c.selected->second);
    auto used = services::SmartInsertService(rig.desktop()).insert_text("x", c.method, c.handling);
    ASSERT_TRUE(used.has_value()) << used.error();
    EXPECT_EQ(used->strategy, InsertStrategy::ClipboardTransient);
    used->restore.run();
    EXPECT_EQ(rig.primary->text(), c.primary_after);
    EXPECT_EQ(rig.clipboard->text(), c.clipboard_after);
    std::vector<std::string> lines;
    for (const auto& record : rig.log->records())
      if (record.message.find("_restore=") != std::string::npos) lines.push_back(record.message);
    EXPECT_EQ(lines, c.lines);
  }
}

// Without the primary selection an xterm would paste whatever was selected last.
TEST(TerminalPaste, AnXtermWithoutPrimarySelectionGetsTheTextCopied) {
  InsertionRig rig;
  rig.show_window(u"XTerm");
  auto desktop = rig.desktop();
  desktop.primary_selection.reset();
  auto used = services::SmartInsertService(desktop).insert_text("x", PasteMethod::Smart, ClipboardHandling::DontModify);
  ASSERT_TRUE(used.has_value());
  EXPECT_EQ(used->strategy, InsertStrategy::CopyOnly);
  EXPECT_TRUE(rig.keys().empty());
  EXPECT_EQ(rig.clipboard->text(), "x");
  EXPECT_EQ(rig.ui_states, std::vector<std::string>{"copied"});
}

}  // namespace
}  // namespace velloran::testing
