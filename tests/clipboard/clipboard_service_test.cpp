// What the user gets for each paste setting and insertion result, the separating space, and
// the paste settings the service keeps.

#include <gtest/gtest.h>

#include <optional>

#include "advanced_paste_manager_access.h"
#include "clipboard_service_access.h"
#include "insertion_rig.h"
#include "services/clipboard.h"
#include "services/clipboard_access.h"

namespace velloran::testing {
namespace {

using settings::ClipboardHandling;
using settings::PasteMethod;
using services::PasteOutcome;

constexpr std::string_view kHeld = "The native clipboard is not accessible due to being held by another party.";

settings::AppSettings paste_settings(PasteMethod method, ClipboardHandling handling) {
  settings::AppSettings settings;
  settings.paste_method = method;
  settings.clipboard_handling = handling;
  settings.auto_paste = false;  // it decides nothing
  return settings;
}

TEST(ClipboardService, EveryRowOfTheOutcomeTable) {
  enum class Window { None, Editor, Unknown };
  struct Case {
    std::string name;
    PasteMethod method;
    Window window;
    ClipboardHandling handling;
    int busy_attempts;
    std::string clipboard_after;
    std::string typed;
    PasteOutcome outcome;
    // The previous text is still to come back when the insertion returns.
    bool restore_left = false;
  };
  const auto dont = ClipboardHandling::DontModify;
  const auto copy = ClipboardHandling::CopyToClipboard;
  const std::vector<Case> cases = {
      {"none", PasteMethod::None, Window::Editor, dont, 0, "hello ", "", PasteOutcome::Copied},
      {"copy only", PasteMethod::Smart, Window::None, dont, 0, "hello ", "", PasteOutcome::Copied},
      {"copy only, copy to clipboard", PasteMethod::Smart, Window::None, copy, 0, "hello ", "", PasteOutcome::Copied},
      {"typed", PasteMethod::Smart, Window::Editor, dont, 0, "before", "hello ", PasteOutcome::Pasted},
      {"typed, copy to clipboard", PasteMethod::Direct, Window::Unknown, copy, 0, "hello ", "hello ",
       PasteOutcome::Pasted},
      {"pasted", PasteMethod::CtrlV, Window::Unknown, dont, 0, "before", "", PasteOutcome::Pasted, true},
      {"pasted, copy to clipboard", PasteMethod::Smart, Window::Unknown, copy, 0, "hello ", "", PasteOutcome::Pasted},
      // The CopyOnly write finds the clipboard held; the service's own write then gets it.
      {"insertion failed", PasteMethod::Smart, Window::None, dont, os::sim::SimClipboard::kOpenAttempts, "hello ", "",
       PasteOutcome::Copied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InsertionRig rig;
    if (c.window == Window::Editor) rig.show_window(u"Notepad", u"Edit");
    if (c.window == Window::Unknown) rig.show_window(u"SomeApp", u"Canvas");
    rig.clipboard->set_text("before");
    rig.clipboard->set_busy_for(c.busy_attempts);
    services::ClipboardService service(false, rig.desktop());
    ASSERT_TRUE(service.initialize(paste_settings(c.method, c.handling)).has_value());
    auto outcome = service.process_transcription("hello");
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->outcome, c.outcome);
    EXPECT_EQ(!outcome->restore.empty(), c.restore_left);
    outcome->restore.run();
    EXPECT_EQ(rig.clipboard->text(), c.clipboard_after);
    EXPECT_EQ(rig.typed(), c.typed);
    EXPECT_EQ(rig.log->messages(log::Level::Error, "marvolen::clipboard").size(), c.busy_attempts ? 1u : 0u);
    if (c.busy_attempts) {
      EXPECT_TRUE(rig.log->contains(log::Level::Error, fmt::format("Smart Insert failed: {}", kHeld)));
    }
  }
}

TEST(ClipboardService, OneSpaceSeparatesTheTextUnlessItEndsInWhiteSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hello", "hello "},        {"hello ", "hello "},           {"line\n", "line\n"},
      {"a\u00A0", "a\u00A0"},     {"\u65E5\u3000", "\u65E5\u3000"}, {"", ""},
      {"caf\u00E9", "caf\u00E9 "}, {"tab\t", "tab\t"},
  };
  for (const auto& [text, output] : cases) EXPECT_EQ(services::with_separating_space(text), output) << text;

  InsertionRig rig;
  services::ClipboardService service(true, rig.desktop());
  ASSERT_TRUE(service.initialize(paste_settings(PasteMethod::None, ClipboardHandling::DontModify)).has_value());
  ASSERT_TRUE(service.process_transcription("\u00E9t\u00E9").has_value());
  EXPECT_EQ(rig.clipboard->text(), "\u00E9t\u00E9 ");
  EXPECT_TRUE(rig.log->contains(log::Level::Info,
                                "Processing transcription (input length: 3 chars, output length: 4 chars, paste_method: "
                                "None, clipboard_handling: DontModify)"));
}

TEST(ClipboardService, AClipboardThatCannotTakeTheTextFailsAsAPlatformError) {
  struct Case {
    std::string name;
    PasteMethod method;
    int busy_attempts;
    bool refuse_writes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"held, none", PasteMethod::None, os::sim::SimClipboard::kOpenAttempts, false, std::string(kHeld)},
      // The smart strategy's own write and the fallback write both find it held.
      {"held, smart", PasteMethod::Smart, 2 * os::sim::SimClipboard::kOpenAttempts, false, std::string(kHeld)},
      {"refused", PasteMethod::None, 0, true,
       "Unknown error while interacting with the clipboard: Could not place the specified text to the clipboard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InsertionRig rig;
    rig.clipboard->set_busy_for(c.busy_attempts);
    rig.clipboard->refuse_writes(c.refuse_writes);
    services::ClipboardService service(true, rig.desktop());
    ASSERT_TRUE(service.initialize(paste_settings(c.method, ClipboardHandling::DontModify)).has_value());
    auto outcome = service.process_transcription("hello");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind(), AppError::Kind::Platform);
    EXPECT_EQ(outcome.error().message(), "Platform error: " + c.text);
    EXPECT_EQ(rig.log->messages(log::Level::Error, "marvolen::errors"),
              std::vector<std::string>{"Platform error: " + c.text});
  }
}

TEST(ClipboardService, FailureTextsNameTheirCause) {
  using Kind = os::ClipboardFailure::Kind;
  const std::vector<std::pair<os::ClipboardFailure, std::string>> cases = {
      {{Kind::NoText}, "The clipboard contents were not available in the requested format or the clipboard is empty."},
      {{Kind::NotSupported}, "The selected clipboard is not supported with the current system configuration."},
      {{Kind::HeldByAnotherParty}, std::string(kHeld)},
      {{Kind::ConversionFailed},
       "The image or the text that was about the be transferred to/from the clipboard could not be converted to the "
       "appropriate format."},
      {{Kind::Other, "broken pipe"}, "Unknown error while interacting with the clipboard: broken pipe"},
  };
  for (const auto& [failure, text] : cases) EXPECT_EQ(services::clipboard_failure_text(failure), text);
  // No clipboard facility at all reads as one this session does not support.
  EXPECT_EQ(services::set_clipboard_text(nullptr, "x").error(), cases[1].second);
}

TEST(ClipboardService, TheAdvancedManagerFollowsThePasteMethodOnly) {
  InsertionRig rig;
  services::ClipboardService service(true, rig.desktop());
  ASSERT_TRUE(service.initialize(paste_settings(PasteMethod::CtrlV, ClipboardHandling::DontModify)).has_value());
  EXPECT_FALSE(fixtures::ClipboardServiceAccess::advanced_paste_manager(service).has_value());

  ASSERT_TRUE(service.update_config(paste_settings(PasteMethod::Direct, ClipboardHandling::DontModify)).has_value());
  ASSERT_TRUE(fixtures::ClipboardServiceAccess::advanced_paste_manager(service).has_value());
  EXPECT_EQ(fixtures::AdvancedPasteManagerAccess::fallback_chain(
                *fixtures::ClipboardServiceAccess::advanced_paste_manager(service)),
            (std::vector<PasteMethod>{PasteMethod::ShiftInsert, PasteMethod::CtrlV}));
  EXPECT_TRUE(rig.log->contains(log::Level::Info,
                                "AdvancedPasteManager initialized with method: Direct, fallback chain: [ShiftInsert, CtrlV]"));
  EXPECT_TRUE(rig.log->contains(log::Level::Debug, "  paste_method changed: CtrlV -> Direct"));
  EXPECT_TRUE(rig.log->contains(log::Level::Debug, "  AdvancedPasteManager reinitialized for Direct"));

  rig.log->clear();
  ASSERT_TRUE(service.update_config(paste_settings(PasteMethod::Direct, ClipboardHandling::CopyToClipboard)).has_value());
  EXPECT_TRUE(rig.log->messages(log::Level::Info, "marvolen::clipboard_advanced").empty());  // not rebuilt
  EXPECT_TRUE(rig.log->contains(log::Level::Debug, "  clipboard_handling changed: DontModify -> CopyToClipboard"));

  ASSERT_TRUE(service.update_config(paste_settings(PasteMethod::Smart, ClipboardHandling::CopyToClipboard)).has_value());
  EXPECT_FALSE(fixtures::ClipboardServiceAccess::advanced_paste_manager(service).has_value());
  EXPECT_TRUE(rig.log->contains(log::Level::Debug, "  AdvancedPasteManager disabled"));

  const std::vector<std::pair<PasteMethod, std::string>> chains = {
      {PasteMethod::ShiftInsert, "[Direct, CtrlV]"},
      {PasteMethod::NativeInjection, "[Direct, ShiftInsert, CtrlV]"},
      {PasteMethod::None, "[]"},
  };
  for (const auto& [method, text] : chains)
    EXPECT_EQ(
        services::chain_text(fixtures::AdvancedPasteManagerAccess::fallback_chain(services::AdvancedPasteManager(method))),
        text);
}

}  // namespace
}  // namespace velloran::testing
