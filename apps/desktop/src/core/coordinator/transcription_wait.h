#pragma once
// The stop's wait for the recognition result: 50 ms receives, the cancel request read before
// each, no overall limit.

#include <functional>
#include <string>

#include "core/audio_service/audio_service.h"

namespace velloran::core::coordinator {

// How the wait ended: the recognised text, Escape, or the failure message.
struct WaitOutcome {
  enum class Kind { Text, Cancelled, Failure };
  Kind kind;
  std::string text;
};

// An empty cancel check leaves nothing to watch.
WaitOutcome wait_for_transcription(audio_service::TranscriptionReceiver& receiver, const std::function<bool()>& cancel_requested);

}  // namespace velloran::core::coordinator
