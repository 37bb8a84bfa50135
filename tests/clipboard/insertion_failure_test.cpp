// Keystrokes or typing that never reached the desktop: the dictation stays on the clipboard,
// the user is told it was copied, and nothing claims it was pasted or typed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "insertion_rig.h"
#include "services/smart_insert.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using services::InsertStrategy;
using settings::ClipboardHandling;
using settings::PasteMethod;

TEST(InsertionFailure, InputThatWasNotSentLeavesTheTextCopied) {
  struct Case {
    std::string name;
    PasteMethod method;
    std::function<void(InsertionRig&)> break_input;
    std::vector<std::pair<std::uint32_t, bool>> keys;  // what went out before the failure, and its release
    std::string line;
  };
  const std::vector<Case> cases = {
      {"no synthetic keys at all", PasteMethod::CtrlV,
       [](InsertionRig& rig) { rig.input->fail_with("the display has no XTest extension"); }, {},
       "Tier ClipboardTransient failed: the display has no XTest extension. Falling back to CopyOnly."},
      // Ctrl went down before V failed: it must not stay held.
      {"no key for V", PasteMethod::CtrlV,
       [](InsertionRig& rig) { rig.input->fail_key(0x56, "no key of this keyboard is virtual key 0x56"); },
       {{0x11, true}, {0x11, false}},
       "Tier ClipboardTransient failed: no key of this keyboard is virtual key 0x56. Falling back to CopyOnly."},
      {"no key for Insert", PasteMethod::ShiftInsert,
       [](InsertionRig& rig) { rig.input->fail_key(0x2D, "no key of this keyboard is virtual key 0x2d"); },
       {{0x10, true}, {0x10, false}},
       "Tier ClipboardTransient failed: no key of this keyboard is virtual key 0x2d. Falling back to CopyOnly."},
      {"typing refused", PasteMethod::Direct,
       [](InsertionRig& rig) { rig.input->fail_with("no spare key for a character"); }, {},
       "Tier DirectInjection failed: no spare key for a character. Falling back to CopyOnly."},
      {"no synthetic input facility", PasteMethod::Smart, [](InsertionRig& rig) { rig.input.reset(); }, {},
       "Tier ClipboardTransient failed: this desktop cannot send synthetic input. Falling back to CopyOnly."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InsertionRig rig;
    rig.show_window(u"SomeApp", u"Canvas");
    rig.clipboard->set_text("abc");
    rig.primary->set_text("selected");
    auto input = rig.input;
    c.break_input(rig);
    auto used = services::SmartInsertService(rig.desktop()).insert_text("dictated text", c.method,
                                                                         ClipboardHandling::DontModify);
    ASSERT_TRUE(used.has_value()) << used.error();
    EXPECT_EQ(used->strategy, InsertStrategy::CopyOnly);
    EXPECT_TRUE(used->restore.empty());
    EXPECT_TRUE(rig.log->contains(log::Level::Warn, c.line));
    EXPECT_EQ(rig.ui_states, std::vector<std::string>{"copied"});
    // Well past the restore wait: the previous text does not come back over the dictation.
    rig.clock.advance(5s);
    EXPECT_EQ(rig.clipboard->text(), "dictated text");
    // Nothing was pasted from the user's selection either.
    EXPECT_EQ(rig.primary->text(), "selected");
    for (const auto& line : rig.log->messages(log::Level::Info))
      EXPECT_EQ(line.find("clipboard_restore="), std::string::npos) << line;
    std::vector<std::pair<std::uint32_t, bool>> keys;
    for (const auto& s : input->sent()) keys.emplace_back(s.event.vk_code, s.event.message == os::key_message::kKeyDown);
    EXPECT_EQ(keys, c.keys);
  }
}

}  // namespace
}  // namespace velloran::testing
