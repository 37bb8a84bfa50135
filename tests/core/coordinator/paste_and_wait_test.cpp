// The paste thread's outcomes and the stop's wait for the recognised text.

#include <mutex>
#include <optional>
#include <thread>

#include "channel_access.h"
#include "coordinator_fixture.h"
#include "eventually.h"
#include "guarded_access.h"
#include "log_capture.h"
#include "notifications.h"
#include "silent_toast_server.h"
#include "stalling_clipboard.h"
#include "core/coordinator/paste_thread.h"
#include "core/coordinator/transcription_wait.h"
#include "services/clipboard.h"
#include "support/log.h"
#include "support/utf16.h"

namespace velloran::testing {
namespace {

using Strings = std::vector<std::string>;
using core::coordinator::WaitOutcome;
using core::whisper::TranscriptionResult;

// A result channel; the cancel check given to the wait counts its polls and can act on one.
struct ResultChannel {
  ResultChannel() {
    auto [tx, rx] = support::Channel<TranscriptionResult>::create();
    sender.emplace(std::move(tx));
    receiver.emplace(std::move(rx));
  }
  std::optional<core::whisper::ResultSender> sender;
  std::optional<core::audio_service::TranscriptionReceiver> receiver;
};

TEST(TranscriptionWait, PollsUntilTheTextArrives) {
  ResultChannel channel;
  int polls = 0;
  // The text is sent at the third look, so the first two receives time out.
  auto outcome = core::coordinator::wait_for_transcription(*channel.receiver, [&] {
    if (++polls == 3) (void)channel.sender->send(TranscriptionResult("hi"));
    return false;
  });
  EXPECT_EQ(outcome.kind, WaitOutcome::Kind::Text);
  EXPECT_EQ(outcome.text, "hi");
  EXPECT_EQ(polls, 3);
}

TEST(TranscriptionWait, ACancelAlreadySetWinsOverAWaitingResult) {
  ResultChannel channel;
  (void)channel.sender->send(TranscriptionResult("hi"));
  EXPECT_EQ(core::coordinator::wait_for_transcription(*channel.receiver, [] { return true; }).kind, WaitOutcome::Kind::Cancelled);
  EXPECT_TRUE(fixtures::ChannelAccess::try_recv(*channel.receiver).has_value());  // the result was never taken
}

TEST(TranscriptionWait, FailuresAndAClosedChannelEndItWithAMessage) {
  ResultChannel failing;
  (void)failing.sender->send(TranscriptionResult(std::unexpected("bad model")));
  auto failed = core::coordinator::wait_for_transcription(*failing.receiver, {});
  EXPECT_EQ(failed.kind, WaitOutcome::Kind::Failure);
  EXPECT_EQ(failed.text, "bad model");

  ResultChannel closed;
  closed.sender.reset();
  auto gone = core::coordinator::wait_for_transcription(*closed.receiver, {});
  EXPECT_EQ(gone.kind, WaitOutcome::Kind::Failure);
  EXPECT_EQ(gone.text, "Transcription channel disconnected");
}

class PasteThread : public CoordinatorFixture {
 protected:
  // Runs the body on this thread with a clipboard service on the sim desktop.
  void paste(settings::PasteMethod method, bool register_clipboard = true,
             bus::SharedRegistry registry = std::make_shared<bus::GuardedRegistry>()) {
    if (register_clipboard) register_clipboard_service(*registry, method, clipboard_);
    paste_text("hello", registry);
  }
  void register_clipboard_service(bus::GuardedRegistry& registry, settings::PasteMethod method,
                                  std::shared_ptr<os::Clipboard> clipboard) {
    auto service = std::make_unique<services::ClipboardService>(
        true, services::InsertionDesktop{windows_, synthetic_, std::move(clipboard), &clock_});
    settings::AppSettings settings;
    settings.paste_method = method;
    (void)service->initialize(settings);
    (*registry.lock())->register_service(std::move(service));
  }
  void paste_text(std::string text, const bus::SharedRegistry& registry) {
    core::coordinator::paste_thread({std::move(text), clock_.steady_now(), registry, insertion_}, clock_);
  }
  std::string typed() const {
    std::u16string units;
    for (const auto& message : synthetic_->char_messages()) units.push_back(message.unit);
    return support::utf16_to_utf8_lossy(units);
  }
  std::string timing_line() {
    for (const auto& m : capture_->messages(log::Level::Info, "core::coordinator"))
      if (m.starts_with("[stage-timing] inference->paste_done_ms=")) return m;
    return {};
  }
  fixtures::ScopedLogCapture capture_{log::Level::Info};
  core::coordinator::InsertionLock insertion_ = std::make_shared<core::coordinator::Insertions>();
};

TEST_F(PasteThread, OutcomesGiveTheirToastsAndTimings) {
  struct Case {
    std::string name;
    settings::PasteMethod method;
    int busy_attempts;
    std::optional<std::string> clipboard;
    std::string typed;
    Strings toasts;
    std::string result_text;
  };
  const std::vector<Case> cases = {
      {"copied", settings::PasteMethod::None, 0, "hello ", "", {"Copied|Transcription copied to clipboard"},
       "paste_result=true"},
      {"typed", settings::PasteMethod::Direct, 0, std::nullopt, "hello ", {}, "paste_result=false"},
      {"clipboard held",
       settings::PasteMethod::None,
       os::sim::SimClipboard::kOpenAttempts,
       std::nullopt,
       "",
       {"Error|Insert failed: Platform error: The native clipboard is not accessible due to being held by another "
        "party."},
       "paste_result=error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    toasts_.clear();
    capture_->clear();
    clipboard_ = std::make_shared<os::sim::SimClipboard>(clock_);
    synthetic_ = std::make_shared<os::sim::SimSyntheticInput>(keyboard_);
    clipboard_->set_busy_for(c.busy_attempts);
    paste(c.method);
    EXPECT_EQ(clipboard_->text(), c.clipboard);
    EXPECT_EQ(typed(), c.typed);
    EXPECT_EQ(toasts_.items(), c.toasts);
    EXPECT_TRUE(timing_line().ends_with(c.result_text)) << timing_line();
  }
}

// Either toast waits for a server that does not answer with the registry and the insertion lock
// free, so the next dictation can start and paste meanwhile.
TEST_F(PasteThread, AToastTheServerHoldsLeavesTheRegistryAndTheNextInsertionFree) {
  for (int busy_attempts : {0, os::sim::SimClipboard::kOpenAttempts}) {
    SCOPED_TRACE(busy_attempts ? "insert failed" : "copied");
    auto server = std::make_shared<SilentToastServer>();
    notifications::set_toast_notifier(server);
    clipboard_ = std::make_shared<os::sim::SimClipboard>(clock_);
    clipboard_->set_busy_for(busy_attempts);
    auto registry = std::make_shared<bus::GuardedRegistry>();
    std::thread pasting([&] { paste(settings::PasteMethod::None, true, registry); });
    ASSERT_TRUE(fixtures::eventually([&] { return server->asked() == 1; }));
    EXPECT_TRUE(registry->lock().has_value());
    EXPECT_TRUE(std::unique_lock(insertion_->lock, std::try_to_lock).owns_lock());
    EXPECT_FALSE(server->answered_late());
    server->release();
    pasting.join();
  }
}

// The coordinator hands its clipboard service the UI slot: an insertion with no window to reach
// leaves the text copied and says so.
TEST_F(PasteThread, TheCoordinatorsInsertionReportsCopiedWhenItOnlyCopies) {
  auto coordinator = make_initialized();
  paste_text("hello", coordinator->registry());
  EXPECT_EQ(clipboard_->text(), "hello ");
  EXPECT_EQ(ui_states_.items(), Strings{"copied"});
}

// A paste through the clipboard whose restore waits for the clipboard's owner, one that does not
// answer until the test lets it.
class PasteThreadWithStalledRestore : public PasteThread {
 protected:
  PasteThreadWithStalledRestore() {
    clipboard_->set_text("the user's text");
    register_clipboard_service(*registry_, settings::PasteMethod::CtrlV, owner_);
  }
  // The paste of "hello" on a thread of its own, once its restore waits.
  std::jthread paste_until_the_restore_waits() {
    std::jthread pasting([this] { paste_text("hello", registry_); });
    EXPECT_TRUE(fixtures::eventually([&] { return owner_->stalled() == 1; }));
    return pasting;
  }

  std::shared_ptr<StallingClipboard> owner_ = std::make_shared<StallingClipboard>(clipboard_, "the user's text");
  bus::SharedRegistry registry_ = std::make_shared<bus::GuardedRegistry>();
};

// The registry is free meanwhile, and the restore needs nothing of the service that made it,
// which a settings change may reconfigure and a second initialization replace.
TEST_F(PasteThreadWithStalledRestore, TheRegistryIsFreeAndTheServiceMayChange) {
  auto pasting = paste_until_the_restore_waits();
  if (auto guard = fixtures::GuardedAccess::try_lock(*registry_); guard) {
    settings::AppSettings typing;
    typing.paste_method = settings::PasteMethod::Direct;
    EXPECT_TRUE((*guard)->get<services::ClipboardService>()->update_config(typing).has_value());
  } else {
    ADD_FAILURE() << "the restore holds the registry";
  }
  register_clipboard_service(*registry_, settings::PasteMethod::Direct, clipboard_);
  EXPECT_FALSE(owner_->answered_late());
  owner_->release();
  pasting.join();
  EXPECT_EQ(clipboard_->text(), "the user's text");
  EXPECT_TRUE(capture_->contains(log::Level::Info, "SmartInsertService: clipboard_restore=restored wait_ms=250"));
}

TEST_F(PasteThread, WithoutClipboardServiceOnlyWarns) {
  paste(settings::PasteMethod::None, false);
  EXPECT_TRUE(capture_->contains(log::Level::Warn, "ClipboardService not found in registry"));
  EXPECT_TRUE(toasts_.items().empty());
}

}  // namespace
}  // namespace velloran::testing
