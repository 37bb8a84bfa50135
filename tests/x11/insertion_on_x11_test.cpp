// Smart insertion on a private display: typed into a focused window through XTest, pasted
// through our clipboard with Ctrl+V, and the user's clipboard text given back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "child_process.h"
#include "eventually.h"
#include "os/linux/x11/x11_clipboard.h"
#include "os/linux/x11/x11_desktop_windows.h"
#include "services/smart_insert.h"
#include "support/log.h"
#include "temp_dir.h"
#include "typing_target.h"
#include "x11_desktop_fixture.h"
// Last: Xlib defines None, a name the settings use.
#include "log_capture.h"
#include "manual_clock.h"
#include "xclip.h"
#include <X11/XKBlib.h>

namespace velloran::testing {
namespace {

namespace slow = fixtures::slow;
using services::InsertStrategy;
using settings::ClipboardHandling;
using settings::PasteMethod;

// Time moves only by the service's own waits, and the test acts inside the one it names: the
// first (index 0) comes before the keystroke, the next ones are the restore's polls.
class WaitHookClock final : public support::Clock {
 public:
  explicit WaitHookClock(std::function<void(int)> on_wait) : on_wait_(std::move(on_wait)) {}
  std::chrono::steady_clock::time_point steady_now() const override { return time_.steady_now(); }
  std::chrono::system_clock::time_point system_now() const override { return time_.system_now(); }
  void sleep_for(std::chrono::nanoseconds duration) override {
    time_.advance(duration);
    on_wait_(waits_++);
  }

 private:
  fixtures::ManualClock time_;
  std::function<void(int)> on_wait_;
  int waits_ = 0;
};

class InsertionOnX11 : public X11DesktopFixture {
 protected:
  void SetUp() override {
    X11DesktopFixture::SetUp();
    clipboard_ = std::make_shared<os::linux_os::X11Clipboard>(display());
    windows_ = std::make_shared<os::linux_os::X11DesktopWindows>(display());
  }
  services::SmartInsertService service() {
    return services::SmartInsertService({windows_, synthetic_, clipboard_, &support::SystemClock::instance()});
  }
  std::optional<std::string> xclip_paste(const std::string& target = "UTF8_STRING") {
    return testing::xclip_paste(display(), target);
  }
  fixtures::ChildProcess xclip_copy(const std::string& text) {
    auto child = testing::xclip_copy(display(), client_->display(), dir_.path(), text);
    EXPECT_TRUE(child.has_value()) << child.error();
    return std::move(*child);
  }

  fixtures::ScopedLogCapture log_{log::Level::Info};
  fixtures::TempDir dir_{"insertion_x11"};
  std::shared_ptr<os::linux_os::X11Clipboard> clipboard_;
  std::shared_ptr<os::linux_os::X11DesktopWindows> windows_;
};

TEST_F(InsertionOnX11, APasteGivesTheTextAndThenThePreviousClipboardBack) {
  TypingTarget target(display(), "Mousepad");
  auto previous = xclip_copy("previous text");
  auto used = service().insert_text("dictation ", PasteMethod::Smart, ClipboardHandling::DontModify);
  ASSERT_TRUE(used.has_value()) << used.error();
  EXPECT_EQ(used->strategy, InsertStrategy::ClipboardTransient);
  used->restore.run();
  ASSERT_TRUE(fixtures::eventually([&] { return !target.pasted().empty(); }, slow::kDesktop));
  EXPECT_EQ(target.pasted(), std::vector<std::string>{"dictation "});
  EXPECT_EQ(xclip_paste(), "previous text");
  bool restored = false;
  for (const auto& line : log_->messages(log::Level::Info))
    restored |= line.starts_with("SmartInsertService: clipboard_restore=restored wait_ms=");
  EXPECT_TRUE(restored);
  EXPECT_TRUE(target.typed().empty());
}

// The user's text comes back only after the target has taken the dictation, however slow it
// is to ask, and also when it never asks.
TEST_F(InsertionOnX11, TheClipboardComesBackOnlyAfterTheTargetTookTheDictation) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    TypingTarget::PasteReaction reaction;
    std::vector<std::string> pasted;
  };
  for (const Case& c : {Case{"slow to ask", {.stall = 700ms}, {"dictation "}}, Case{"never asks", {.asks = false}, {}}}) {
    SCOPED_TRACE(c.name);
    TypingTarget target(display(), "Mousepad", c.reaction);
    auto previous = xclip_copy("previous text");
    auto used = service().insert_text("dictation ", PasteMethod::Smart, ClipboardHandling::DontModify);
    ASSERT_TRUE(used.has_value()) << used.error();
    EXPECT_EQ(used->strategy, InsertStrategy::ClipboardTransient);
    used->restore.run();
    if (!c.pasted.empty()) {
      ASSERT_TRUE(fixtures::eventually([&] { return !target.pasted().empty(); }, slow::kDesktop));
    }
    EXPECT_EQ(target.pasted(), c.pasted);
    EXPECT_EQ(xclip_paste(), "previous text");
  }
}

TEST_F(InsertionOnX11, AProgramCopyingDuringTheRestoreWaitKeepsItsText) {
  TypingTarget target(display(), "Mousepad");
  auto previous = xclip_copy("previous text");
  std::optional<fixtures::ChildProcess> user_copy;
  WaitHookClock clock([&](int wait) {
    if (wait != 1) return;
    // The target has read the dictation; the user copies before the restore is due.
    EXPECT_TRUE(fixtures::eventually([&] { return !target.pasted().empty(); }, slow::kDesktop));
    user_copy.emplace(xclip_copy("copied meanwhile"));
  });
  services::SmartInsertService service({windows_, synthetic_, clipboard_, &clock});
  auto used = service.insert_text("dictation ", PasteMethod::Smart, ClipboardHandling::DontModify);
  ASSERT_TRUE(used.has_value()) << used.error();
  EXPECT_EQ(used->strategy, InsertStrategy::ClipboardTransient);
  used->restore.run();
  EXPECT_EQ(target.pasted(), std::vector<std::string>{"dictation "});
  EXPECT_EQ(xclip_paste(), "copied meanwhile");
  EXPECT_THAT(log_->messages(log::Level::Info),
              ::testing::Contains("SmartInsertService: clipboard_restore=skipped(user_changed_clipboard) wait_ms=25 "
                                  "mismatch_streak=1 required_streak=1"));
}

TEST_F(InsertionOnX11, TypingReachesTheFocusedWindowExactlyAndLeavesTheClipboardAlone) {
  TypingTarget target(display(), "Gedit");
  auto previous = xclip_copy("kept");
  // Latin-1, the euro sign, Cyrillic and an emoji the layout lacks, upper case, a line feed.
  const std::string text = "caf\u00E9 5\u20AC \u0436\u0416 \U0001F600 Ab!\nnext\tline";
  auto used = service().insert_text(text, PasteMethod::Smart, ClipboardHandling::DontModify);
  ASSERT_TRUE(used.has_value()) << used.error();
  EXPECT_EQ(used->strategy, InsertStrategy::DirectInjection);
  EXPECT_TRUE(fixtures::eventually([&] { return target.typed() == text; }, slow::kDesktop)) << target.typed();
  EXPECT_TRUE(target.pasted().empty());
  EXPECT_EQ(xclip_paste(), "kept");
}

// The dictation is typed as it was spoken, whatever Caps Lock says; Caps Lock is on again after.
TEST_F(InsertionOnX11, TypingUnderCapsLockGivesTheTextAsItIs) {
  TypingTarget target(display(), "Gedit");
  xdotool({"key", "Caps_Lock"});
  // ASCII, Latin-1 on the layout's keys and lent, Latin Extended-A and Cyrillic lent.
  const std::string text = "aA \u00C0\u00E0 \u00C9\u00E9 \u0141\u0142 \u0416\u0436";
  auto used = service().insert_text(text, PasteMethod::Direct, ClipboardHandling::DontModify);
  ASSERT_TRUE(used.has_value()) << used.error();
  EXPECT_TRUE(fixtures::eventually([&] { return target.typed() == text; })) << target.typed();
  XkbStateRec state{};
  ASSERT_EQ(XkbGetState(client_->display(), XkbUseCoreKbd, &state), Success);
  EXPECT_TRUE(state.locked_mods & LockMask);
}

}  // namespace
}  // namespace velloran::testing
