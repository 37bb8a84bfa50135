#include "core/transcription_wait.h"

namespace velloran::core {

namespace {
constexpr auto kPollStep = std::chrono::milliseconds(50);
}

WaitOutcome wait_for_transcription(const PendingRecognition& pending, const std::atomic<bool>* cancel_flag) {
  for (;;) {
    if (cancel_flag && cancel_flag->load()) return {WaitOutcome::Kind::Cancelled, {}};
    auto received = pending(kPollStep);
    if (received) {
      if (received->failed) return {WaitOutcome::Kind::Failure, std::move(received->text)};
      return {WaitOutcome::Kind::Text, std::move(received->text)};
    }
    if (received.error() == support::RecvTimeoutError::Disconnected)
      return {WaitOutcome::Kind::Failure, "Transcription channel disconnected"};
  }
}

}  // namespace velloran::core
