#pragma once
// An inference state made while the user still speaks. Making one sets up the library's
// backends and buffers, which took longer than everything else between the key release and
// the text; made ahead, it is ready when the recording ends. Each state still serves one run.

#include <memory>
#include <mutex>

#include "core/whisper/whisper_context.h"

namespace velloran::core::whisper {

class PreparedState {
 public:
  // Makes a state from the model unless one from it is waiting already. False when the
  // library could not make one; the run then tries itself.
  bool prepare(const ModelHandle& model);
  // The waiting state if it was made from this model; one from another model is dropped.
  std::unique_ptr<InferenceState> take(const ModelHandle& model);
  // Frees the waiting state, if any.
  void discard();
  bool waiting() const;

 private:
  mutable std::mutex mutex_;
  ModelHandle model_;
  std::unique_ptr<InferenceState> state_;
};

}  // namespace velloran::core::whisper
