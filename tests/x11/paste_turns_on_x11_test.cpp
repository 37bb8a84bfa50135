// Dictations pasted one after another on a private display, through the paste thread, our X11
// clipboard and XTest: each goes only to the window it was spoken into, none waits for a window
// that ignores the paste, and the user's clipboard is read without the service registry held.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "bus/registry.h"
#include "core/coordinator/paste_thread.h"
#include "eventually.h"
#include "guarded_access.h"
#include "os/linux/x11/x11_clipboard.h"
#include "os/linux/x11/x11_desktop_windows.h"
#include "services/clipboard.h"
#include "stubborn_selection_owner.h"
#include "temp_dir.h"
#include "typing_target.h"
#include "x11_desktop_fixture.h"
// Last: Xlib defines None, a name the settings use.
#include "xclip.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using fixtures::eventually;

// Time stands still until the test lets it go on, so a restore waits for its target as long as
// the test needs; sleeps still pass, briefly.
class StillClock final : public support::Clock {
 public:
  std::chrono::steady_clock::time_point steady_now() const override {
    return still_ ? start_ : std::chrono::steady_clock::now();
  }
  std::chrono::system_clock::time_point system_now() const override { return std::chrono::system_clock::now(); }
  void sleep_for(std::chrono::nanoseconds) override { std::this_thread::sleep_for(2ms); }
  void go_on() { still_ = false; }

 private:
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<bool> still_{true};
};

class PasteTurnsOnX11 : public X11DesktopFixture {
 protected:
  void SetUp() override {
    X11DesktopFixture::SetUp();
    clipboard_ = std::make_shared<os::linux_os::X11Clipboard>(display());
    windows_ = std::make_shared<os::linux_os::X11DesktopWindows>(display());
    auto service = std::make_unique<services::ClipboardService>(
        true, services::InsertionDesktop{windows_, synthetic_, clipboard_, &clock_, nullptr, [this] { ++copied_; }});
    settings::AppSettings settings;
    settings.paste_method = settings::PasteMethod::CtrlV;
    ASSERT_TRUE(service->initialize(settings).has_value());
    (*registry_->lock())->register_service(std::move(service));
  }
  void TearDown() override {
    // Whatever still waits for time to pass ends now.
    clock_.go_on();
    for (auto& paste : pastes_) paste.join();
  }

  // One dictation's paste on a thread of its own, spoken into that window; done once it ended.
  void paste(std::string text, std::optional<os::WindowId> spoken_into, std::atomic<bool>* done = nullptr) {
    core::coordinator::PasteRequest request{std::move(text), clock_.steady_now(), registry_, insertions_, spoken_into};
    pastes_.emplace_back([this, request = std::move(request), done]() mutable {
      core::coordinator::paste_thread(std::move(request), clock_);
      if (done) *done = true;
    });
  }
  fixtures::ChildProcess xclip_copy(const std::string& text) {
    auto child = testing::xclip_copy(display(), client_->display(), dir_.path(), text);
    EXPECT_TRUE(child.has_value()) << child.error();
    return std::move(*child);
  }

  StillClock clock_;
  fixtures::TempDir dir_{"paste_turns_x11"};
  std::shared_ptr<os::linux_os::X11Clipboard> clipboard_;
  std::shared_ptr<os::linux_os::X11DesktopWindows> windows_;
  bus::SharedRegistry registry_ = std::make_shared<bus::GuardedRegistry>();
  core::coordinator::InsertionLock insertions_ = std::make_shared<core::coordinator::Insertions>();
  std::atomic<int> copied_{0};
  std::vector<std::jthread> pastes_;
};

// The first paste's restore waits for a window that never asks for the text; the next
// dictation's paste goes in meanwhile, and the user's text (not the first dictation) comes back.
TEST_F(PasteTurnsOnX11, TheNextPasteDoesNotWaitForAWindowThatIgnoresThePaste) {
  TypingTarget ignoring(display(), "Mousepad", {.asks = false});
  const auto spoken_into = windows_->foreground_window();
  ASSERT_TRUE(spoken_into.has_value());
  auto users = xclip_copy("the user's text");
  paste("first ", spoken_into);
  ASSERT_TRUE(eventually([&] { return ignoring.paste_presses() == 1; }));
  paste("second ", spoken_into);
  EXPECT_TRUE(eventually([&] { return ignoring.paste_presses() == 2; }, 20s)) << "the second paste waited";
  clock_.go_on();
  for (auto& pasting : pastes_) pasting.join();
  pastes_.clear();
  EXPECT_EQ(ignoring.paste_presses(), 2);
  EXPECT_EQ(xclip_paste(display()), "the user's text");
}

// The focus went to an editor between the dictation's end and its paste: the editor gets no
// keys, the text stays on the clipboard and "copied" is shown.
TEST_F(PasteTurnsOnX11, APasteFollowsNoFocusThatMovedAfterTheDictation) {
  TypingTarget ignoring(display(), "Mousepad", {.asks = false});
  const auto spoken_into = windows_->foreground_window();
  ASSERT_TRUE(spoken_into.has_value());
  TypingTarget editor(display(), "Gedit");
  ASSERT_NE(windows_->foreground_window(), spoken_into);
  auto users = xclip_copy("the user's text");
  std::atomic<bool> done{false};
  paste("spoken elsewhere", spoken_into, &done);
  ASSERT_TRUE(eventually([&] { return done.load(); }, 20s));
  EXPECT_EQ(editor.paste_presses(), 0);
  EXPECT_TRUE(editor.pasted().empty());
  EXPECT_EQ(ignoring.paste_presses(), 0);
  EXPECT_EQ(xclip_paste(display()), "spoken elsewhere ");
  EXPECT_EQ(copied_.load(), 1);
}

// The user's clipboard belongs to a program that does not give its text: while the paste waits
// for it, the registry (which the next dictation's start takes before the microphone) is free.
TEST_F(PasteTurnsOnX11, AClipboardOwnerThatDoesNotAnswerHoldsNoRegistry) {
  for (auto stall : {fixtures::StubbornSelectionOwner::Stall::NeverAnswers,
                     fixtures::StubbornSelectionOwner::Stall::StallsInPieces}) {
    SCOPED_TRACE(stall == fixtures::StubbornSelectionOwner::Stall::NeverAnswers ? "never answers" : "stalls in pieces");
    TypingTarget editor(display(), "Gedit");
    const auto spoken_into = windows_->foreground_window();
    fixtures::StubbornSelectionOwner owner(display(), stall);
    std::atomic<bool> done{false};
    paste("dictation", spoken_into, &done);
    ASSERT_TRUE(eventually([&] { return owner.requests() >= 1; }));
    EXPECT_TRUE(fixtures::GuardedAccess::try_lock(*registry_).has_value()) << "the paste holds the registry";
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    // Without the user's text to keep, the dictation is pasted all the same.
    EXPECT_TRUE(eventually([&] { return editor.pasted() == std::vector<std::string>{"dictation "}; }));
    for (auto& pasting : pastes_) pasting.join();
    pastes_.clear();
  }
}

}  // namespace
}  // namespace velloran::testing
