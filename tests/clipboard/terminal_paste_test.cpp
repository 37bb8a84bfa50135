// Terminals known by their window class paste with their own keys; everything else with Ctrl+V.

#include <gtest/gtest.h>

#include <optional>

#include "insertion_rig.h"
#include "services/smart_insert.h"

namespace velloran::testing {
namespace {

using services::InsertStrategy;
using settings::ClipboardHandling;
using settings::PasteMethod;

using Keys = std::vector<std::pair<std::uint32_t, bool>>;
const Keys kCtrlShiftV = {{0x11, true}, {0x10, true}, {0x56, true}, {0x56, false}, {0x10, false}, {0x11, false}};
const Keys kShiftInsert = {{0x10, true}, {0x2D, true}, {0x2D, false}, {0x10, false}};

TEST(TerminalPaste, EachTerminalClassPastesWithItsOwnKeys) {
  struct Case {
    std::u16string window_class;
    Keys keys;
    bool primary;  // the primary selection holds the text as well
    bool terminal;
  };
  const std::vector<Case> cases = {
      {u"XTerm", kShiftInsert, true, true},
      {u"UXTerm", kShiftInsert, true, true},
      {u"URxvt", kShiftInsert, true, true},
      {u"Xfce4-terminal", kCtrlShiftV, false, true},
      {u"Gnome-terminal", kCtrlShiftV, false, true},
      {u"konsole", kCtrlShiftV, false, true},
      {u"kitty", kCtrlShiftV, false, true},
      {u"Alacritty", kCtrlShiftV, false, true},
      {u"org.wezfurlong.wezterm", kCtrlShiftV, false, true},
      {u"St", kCtrlShiftV, false, true},
      {u"st-256color", kCtrlShiftV, false, true},
      {u"ConsoleWindowClass", kCtrlV, false, true},
      // Not terminals, though the names hold a terminal's.
      {u"Steam", kCtrlV, false, false},
      {u"Firefox-esr", kCtrlV, false, false},
      {u"Kittyhawk", kCtrlV, false, false},
      {u"Mousepad", kCtrlV, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(support::utf16_to_utf8_lossy(c.window_class));
    InsertionRig rig;
    // A terminal that reports no focused control still counts as one.
    rig.show_window(c.window_class, c.terminal ? std::nullopt : std::optional<std::u16string>(u"Canvas"));
    rig.primary->set_text("selected before");
    auto used = services::SmartInsertService(rig.desktop()).insert_text("ls \u00E9", PasteMethod::Smart,
                                                                         ClipboardHandling::CopyToClipboard);
    ASSERT_TRUE(used.has_value()) << used.error();
    EXPECT_EQ(*used, InsertStrategy::ClipboardTransient);
    EXPECT_EQ(rig.keys(), c.keys);
    EXPECT_EQ(rig.clipboard->text(), "ls \u00E9");
    EXPECT_EQ(rig.primary->text(), c.primary ? "ls \u00E9" : "selected before");
    EXPECT_EQ(rig.log->contains(log::Level::Info, "SmartInsertService: Terminal detected -> ClipboardTransient"),
              c.terminal);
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
  EXPECT_EQ(*used, InsertStrategy::CopyOnly);
  EXPECT_TRUE(rig.keys().empty());
  EXPECT_EQ(rig.clipboard->text(), "x");
  EXPECT_EQ(rig.ui_states, std::vector<std::string>{"copied"});
}

}  // namespace
}  // namespace velloran::testing
