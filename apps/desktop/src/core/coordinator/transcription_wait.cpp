#include "core/coordinator/transcription_wait.h"

namespace velloran::core::coordinator {

namespace {
constexpr auto kPollStep = std::chrono::milliseconds(50);
}

WaitOutcome wait_for_transcription(audio_service::TranscriptionReceiver& receiver, const std::function<bool()>& cancel_requested) {
  for (;;) {
    if (cancel_requested && cancel_requested()) return {WaitOutcome::Kind::Cancelled, {}};
    auto received = receiver.recv_timeout(kPollStep);
    if (received) {
      if (!*received) return {WaitOutcome::Kind::Failure, std::move(received->error())};
      return {WaitOutcome::Kind::Text, std::move(**received)};
    }
    if (received.error() == support::RecvTimeoutError::Disconnected)
      return {WaitOutcome::Kind::Failure, "Transcription channel disconnected"};
  }
}

}  // namespace velloran::core::coordinator
