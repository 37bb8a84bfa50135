// The paste thread's outcomes and the stop's wait for the recognised text.

#include <optional>

#include "coordinator_fixture.h"
#include "core/paste_thread.h"
#include "core/transcription_wait.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using Strings = std::vector<std::string>;
using core::WaitOutcome;
using core::whisper::TranscriptionResult;

// A result channel; the cancel check given to the wait counts its polls and can act on one.
struct ResultChannel {
  ResultChannel() {
    auto [tx, rx] = support::Channel<TranscriptionResult>::create();
    sender.emplace(std::move(tx));
    receiver.emplace(std::move(rx));
  }
  std::optional<core::whisper::ResultSender> sender;
  std::optional<core::TranscriptionReceiver> receiver;
};

TEST(TranscriptionWait, PollsUntilTheTextArrives) {
  ResultChannel channel;
  int polls = 0;
  // The text is sent at the third look, so the first two receives time out.
  auto outcome = core::wait_for_transcription(*channel.receiver, [&] {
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
  EXPECT_EQ(core::wait_for_transcription(*channel.receiver, [] { return true; }).kind, WaitOutcome::Kind::Cancelled);
  EXPECT_TRUE(channel.receiver->try_recv().has_value());  // the result was never taken
}

TEST(TranscriptionWait, FailuresAndAClosedChannelEndItWithAMessage) {
  ResultChannel failing;
  (void)failing.sender->send(TranscriptionResult(std::unexpected("bad model")));
  auto failed = core::wait_for_transcription(*failing.receiver, {});
  EXPECT_EQ(failed.kind, WaitOutcome::Kind::Failure);
  EXPECT_EQ(failed.text, "bad model");

  ResultChannel closed;
  closed.sender.reset();
  auto gone = core::wait_for_transcription(*closed.receiver, {});
  EXPECT_EQ(gone.kind, WaitOutcome::Kind::Failure);
  EXPECT_EQ(gone.text, "Transcription channel disconnected");
}

class PasteThread : public CoordinatorFixture {
 protected:
  // Runs the body on this thread with a clipboard service around the given insertion.
  void paste(services::TextInserter inserter, bool register_clipboard = true) {
    auto registry = std::make_shared<bus::GuardedRegistry>();
    if (register_clipboard) {
      auto service = std::make_unique<services::ClipboardService>(true, std::move(inserter));
      (*registry->lock())->register_service(std::move(service));
    }
    core::paste_thread({"hello", support::SystemClock::instance().steady_now(), registry},
                       support::SystemClock::instance());
  }
  std::string timing_line() {
    for (const auto& m : capture_->messages(log::Level::Info, "core::coordinator"))
      if (m.starts_with("[stage-timing] inference->paste_done_ms=")) return m;
    return {};
  }
  log::ScopedCapture capture_{log::Level::Info};
};

TEST_F(PasteThread, OutcomesGiveTheirToastsAndTimings) {
  struct Case {
    AppResult<bool> result;
    Strings toasts;
    std::string result_text;
  };
  const std::vector<Case> cases = {
      {true, {"Copied|Transcription copied to clipboard"}, "paste_result=true"},
      {false, {}, "paste_result=false"},
      {std::unexpected(AppError::make(AppError::Kind::ClipboardError, "locked")),
       {"Error|Insert failed: Clipboard error: locked"}, "paste_result=error"},
  };
  for (const auto& c : cases) {
    toasts_.clear();
    capture_->clear();
    std::string seen;
    paste([&](const services::InsertionRequest& request) {
      seen = std::string(request.text);
      return c.result;
    });
    EXPECT_EQ(seen, "hello");
    EXPECT_EQ(toasts_.items(), c.toasts);
    EXPECT_TRUE(timing_line().ends_with(c.result_text)) << timing_line();
  }
}

TEST_F(PasteThread, WithoutClipboardServiceOnlyWarns) {
  paste({}, false);
  EXPECT_TRUE(capture_->contains(log::Level::Warn, "ClipboardService not found in registry"));
  EXPECT_TRUE(toasts_.items().empty());
}

}  // namespace
}  // namespace velloran::testing
