// The strategy for each window and paste method, what each strategy does to the target and
// the clipboard, and the restore of the previous clipboard text on the manual clock.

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

constexpr std::string_view kHeld = "The native clipboard is not accessible due to being held by another party.";

TEST(SmartInsert, DetectionPicksTheStrategyFromTheForegroundWindow) {
  struct Case {
    std::string name;
    std::optional<std::u16string> window_class;  // nothing: no foreground window
    std::optional<std::u16string> focus_class;
    InsertStrategy strategy;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"notepad", u"NOTEPAD", u"RichEditD2DPT", InsertStrategy::DirectInjection,
       "SmartInsertService: WM_CHAR compatible (Edit/Notepad) -> DirectInjection"},
      {"console without focus", u"ConsoleWindowClass", std::nullopt, InsertStrategy::ClipboardTransient,
       "SmartInsertService: Terminal detected -> ClipboardTransient"},
      {"chrome", u"Chrome_WidgetWin_1", u"Chrome_RenderWidgetHostHWND", InsertStrategy::ClipboardTransient,
       "SmartInsertService: Browser with focus -> ClipboardTransient"},
      {"chrome with an edit focus", u"Chrome_WidgetWin_1", u"EDIT", InsertStrategy::DirectInjection,
       "SmartInsertService: WM_CHAR compatible (Edit/Notepad) -> DirectInjection"},
      {"known app", u"SlackWindow", u"Pane", InsertStrategy::ClipboardTransient,
       "SmartInsertService: Known app with focus -> ClipboardTransient"},
      {"unknown", u"MyFancyApp", u"Canvas", InsertStrategy::ClipboardTransient,
       "SmartInsertService: Unknown window 'MyFancyApp' -> ClipboardTransient (Optimistic)"},
      {"no focused control", u"MyFancyApp", std::nullopt, InsertStrategy::ClipboardTransient,
       "SmartInsertService: No focused control detected -> Defaulting to ClipboardTransient (Optimistic)"},
      {"no foreground window", std::nullopt, std::nullopt, InsertStrategy::CopyOnly,
       "SmartInsertService: No foreground window -> CopyOnly"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InsertionRig rig;
    std::optional<os::WindowId> target;
    if (c.window_class) target = rig.show_window(*c.window_class, c.focus_class);
    rig.clipboard->set_text("before");
    services::SmartInsertService service(rig.desktop());
    auto used = service.insert_text("h\u00E9 ", PasteMethod::Smart, ClipboardHandling::DontModify);
    ASSERT_TRUE(used.has_value()) << used.error();
    EXPECT_EQ(used->strategy, c.strategy);
    used->restore.run();
    EXPECT_TRUE(rig.log->contains(log::Level::Info, c.line));
    EXPECT_TRUE(rig.log->contains(log::Level::Info,
                                  fmt::format("SmartInsertService: Selected strategy: {}", services::strategy_name(c.strategy))));
    switch (c.strategy) {
      case InsertStrategy::DirectInjection:
        ASSERT_EQ(rig.input->char_messages().size(), 3u);  // one per UTF-16 unit
        for (const auto& message : rig.input->char_messages()) {
          EXPECT_EQ(message.target, *target);
          EXPECT_EQ(message.message, 0x0102u);
          EXPECT_EQ(message.lparam, 1);
        }
        EXPECT_EQ(rig.typed(), "h\u00E9 ");
        EXPECT_TRUE(rig.clipboard->accesses().empty());
        break;
      case InsertStrategy::ClipboardTransient:
        EXPECT_EQ(rig.keys(), kCtrlV);
        EXPECT_EQ(rig.clipboard->text(), "before");  // restored
        break;
      case InsertStrategy::CopyOnly:
        EXPECT_EQ(rig.clipboard->text(), "h\u00E9 ");
        EXPECT_EQ(rig.ui_states, std::vector<std::string>{"copied"});
        EXPECT_TRUE(rig.keys().empty());
        break;
    }
  }
}

TEST(SmartInsert, AFixedMethodSkipsDetection) {
  const std::vector<std::pair<PasteMethod, InsertStrategy>> cases = {
      {PasteMethod::CtrlV, InsertStrategy::ClipboardTransient},
      {PasteMethod::ShiftInsert, InsertStrategy::ClipboardTransient},
      {PasteMethod::Direct, InsertStrategy::DirectInjection},
      {PasteMethod::NativeInjection, InsertStrategy::DirectInjection},
      {PasteMethod::None, InsertStrategy::CopyOnly},
  };
  for (const auto& [method, strategy] : cases) {
    SCOPED_TRACE(settings::log_name(method));
    InsertionRig rig;
    rig.show_window(u"Notepad", u"Edit");
    auto used = services::SmartInsertService(rig.desktop()).insert_text("hi", method, ClipboardHandling::DontModify);
    ASSERT_TRUE(used.has_value());
    EXPECT_EQ(used->strategy, strategy);
    for (const auto& line : rig.log->messages(log::Level::Debug)) EXPECT_FALSE(line.starts_with("SmartInsertService: Window="));
    EXPECT_TRUE(rig.log->contains(
        log::Level::Info, fmt::format("SmartInsertService: Processing text insertion (len=2, method={})", settings::log_name(method))));
    EXPECT_EQ(rig.keys().empty(), strategy != InsertStrategy::ClipboardTransient);
    if (strategy == InsertStrategy::ClipboardTransient) {
      EXPECT_EQ(rig.keys(), method == PasteMethod::ShiftInsert ? kShiftInsert : kCtrlV);
    }
  }
}

// The clipboard holds "abc" before; the paste keys go out 50 ms after the call starts.
TEST(SmartInsert, TheRestoreWaitFollowsWhatHappensToTheClipboard) {
  enum class Before { Text, NonText };
  struct Case {
    std::string name;
    Before before;
    ClipboardHandling handling;
    // Another program copies this text (nothing: an image) this long after the keystroke.
    std::optional<std::pair<std::chrono::milliseconds, std::optional<std::string>>> copy;
    std::chrono::milliseconds access_delay;
    std::optional<std::string> clipboard_after;
    std::vector<std::string> lines;  // info and warn lines of the wait, in order
    std::size_t reads;
  };
  const std::string skipped = "SmartInsertService: clipboard_restore=skipped(user_changed_clipboard) ";
  const std::vector<Case> cases = {
      {"nobody touches it", Before::Text, ClipboardHandling::DontModify, std::nullopt, 0ms, "abc",
       {"SmartInsertService: clipboard_restore=restored wait_ms=250"}, 1 + 11},
      {"the user copies", Before::Text, ClipboardHandling::DontModify, {{100ms, "mine"}}, 0ms, "mine",
       {skipped + "wait_ms=100 mismatch_streak=1 required_streak=1"}, 1 + 5},
      {"the user copies an image", Before::Text, ClipboardHandling::DontModify, {{100ms, std::nullopt}}, 0ms,
       std::nullopt,
       {skipped + "wait_ms=100 reason=clipboard_unavailable err=The clipboard contents were not available in the "
                  "requested format or the clipboard is empty."},
       1 + 5},
      {"non-text before", Before::NonText, ClipboardHandling::DontModify, std::nullopt, 0ms, "hello",
       {"SmartInsertService: Clipboard restore is text-only in MVP. Non-text clipboard content may not be restorable: "
        "The clipboard contents were not available in the requested format or the clipboard is empty.",
        "SmartInsertService: Clipboard restore skipped because original clipboard was non-text or unavailable"},
       1},
      // Every access takes 1175 ms: the second poll comes at 1200 ms.
      {"timeout", Before::Text, ClipboardHandling::DontModify, std::nullopt, 1175ms, "hello",
       {"SmartInsertService: clipboard_restore=timeout wait_ms=1200"}, 1 + 2},
      {"copy to clipboard", Before::Text, ClipboardHandling::CopyToClipboard, std::nullopt, 0ms, "hello", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InsertionRig rig;
    if (c.before == Before::Text)
      rig.clipboard->set_text("abc");
    else
      rig.clipboard->set_non_text();
    rig.clipboard->set_access_delay(c.access_delay);
    const auto keystroke = rig.clock.steady_now() + 2 * c.access_delay + 50ms;
    if (c.copy) rig.clipboard->copy_at(keystroke + c.copy->first, c.copy->second);

    auto used = services::SmartInsertService(rig.desktop()).insert_text("hello", PasteMethod::CtrlV, c.handling);
    ASSERT_TRUE(used.has_value());
    EXPECT_EQ(used->strategy, InsertStrategy::ClipboardTransient);
    EXPECT_EQ(rig.keys(), kCtrlV);
    // The insertion leaves the clipboard with the text; only its restore polls it.
    EXPECT_EQ(rig.clipboard->text(), "hello");
    EXPECT_EQ(rig.clipboard_reads(), 1u);
    used->restore.run();
    EXPECT_EQ(rig.clipboard->text(), c.clipboard_after);
    EXPECT_EQ(rig.clipboard_reads(), c.reads);
    std::vector<std::string> lines;
    for (const auto& record : rig.log->records())
      if ((record.level == log::Level::Info || record.level == log::Level::Warn) &&
          (record.message.find("clipboard_restore=") != std::string::npos ||
           record.message.find("Clipboard restore") != std::string::npos))
        lines.push_back(record.message);
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(rig.log->contains(log::Level::Debug, "SmartInsertService: ClipboardTransient completed (silent)"));
  }
}

TEST(SmartInsert, AClipboardHeldDuringTheWriteFallsBackToCopyOnly) {
  struct Case {
    std::string name;
    int busy_attempts;  // the save read, the paste write and the fallback write take six each
    std::optional<InsertStrategy> used;
  };
  const int attempts = os::sim::SimClipboard::kOpenAttempts;
  const std::vector<Case> cases = {
      {"the fallback gets it", 2 * attempts, InsertStrategy::CopyOnly},
      {"the fallback fails too", 3 * attempts, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InsertionRig rig;
    rig.show_window(u"SomeApp", u"Canvas");
    rig.clipboard->set_busy_for(c.busy_attempts);
    auto used = services::SmartInsertService(rig.desktop()).insert_text("hello", PasteMethod::Smart,
                                                                         ClipboardHandling::DontModify);
    EXPECT_TRUE(rig.log->contains(log::Level::Warn,
                                  fmt::format("Tier ClipboardTransient failed: {}. Falling back to CopyOnly.", kHeld)));
    EXPECT_TRUE(rig.keys().empty());  // never a paste keystroke without the text on the clipboard
    if (c.used) {
      ASSERT_TRUE(used.has_value());
      EXPECT_EQ(used->strategy, *c.used);
      EXPECT_EQ(rig.clipboard->text(), "hello");
      EXPECT_EQ(rig.ui_states, std::vector<std::string>{"copied"});
    } else {
      ASSERT_FALSE(used.has_value());
      EXPECT_EQ(used.error(), kHeld);
      EXPECT_TRUE(rig.ui_states.empty());
    }
  }
}

}  // namespace
}  // namespace velloran::testing
