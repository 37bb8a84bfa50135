#pragma once
// The stop's wait for the recognition result: 50 ms receives, the cancel flag read before
// each, no overall limit.

#include <atomic>
#include <string>

#include "core/coordinator_audio.h"

namespace velloran::core {

struct WaitOutcome {
  enum class Kind { Text, Cancelled, Failure };
  Kind kind;
  // The text, or the failure message.
  std::string text;
};

// A null cancel flag leaves nothing to watch.
WaitOutcome wait_for_transcription(const PendingRecognition& pending, const std::atomic<bool>* cancel_flag);

}  // namespace velloran::core
