// The paste thread's outcomes and the stop's wait for the recognised text.

#include <deque>

#include "coordinator_fixture.h"
#include "core/paste_thread.h"
#include "core/transcription_wait.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using Strings = std::vector<std::string>;
using core::RecognitionResult;
using core::WaitOutcome;
using Received = std::expected<RecognitionResult, support::RecvTimeoutError>;

core::PendingRecognition scripted(std::deque<Received> answers, int* polls) {
  auto queue = std::make_shared<std::deque<Received>>(std::move(answers));
  return [queue, polls](std::chrono::milliseconds limit) -> Received {
    EXPECT_EQ(limit, std::chrono::milliseconds(50));
    ++*polls;
    Received next = queue->front();
    if (queue->size() > 1) queue->pop_front();
    return next;
  };
}

TEST(TranscriptionWait, EndsWithTheTextAfterTimeouts) {
  int polls = 0;
  auto pending = scripted({std::unexpected(support::RecvTimeoutError::Timeout),
                           std::unexpected(support::RecvTimeoutError::Timeout), RecognitionResult{false, "hi"}},
                          &polls);
  std::atomic<bool> cancel{false};
  auto outcome = core::wait_for_transcription(pending, &cancel);
  EXPECT_EQ(outcome.kind, WaitOutcome::Kind::Text);
  EXPECT_EQ(outcome.text, "hi");
  EXPECT_EQ(polls, 3);
}

TEST(TranscriptionWait, ACancelAlreadySetWinsOverAWaitingResult) {
  int polls = 0;
  auto pending = scripted({RecognitionResult{false, "hi"}}, &polls);
  std::atomic<bool> cancel{true};
  EXPECT_EQ(core::wait_for_transcription(pending, &cancel).kind, WaitOutcome::Kind::Cancelled);
  EXPECT_EQ(polls, 0);
}

TEST(TranscriptionWait, FailuresAndAClosedChannelEndItWithAMessage) {
  int polls = 0;
  auto failed = core::wait_for_transcription(scripted({RecognitionResult{true, "bad model"}}, &polls), nullptr);
  EXPECT_EQ(failed.kind, WaitOutcome::Kind::Failure);
  EXPECT_EQ(failed.text, "bad model");
  auto closed =
      core::wait_for_transcription(scripted({std::unexpected(support::RecvTimeoutError::Disconnected)}, &polls), nullptr);
  EXPECT_EQ(closed.kind, WaitOutcome::Kind::Failure);
  EXPECT_EQ(closed.text, "Transcription channel disconnected");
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
