#include "core/whisper/prepared_state.h"

#include <utility>

namespace velloran::core::whisper {

bool PreparedState::prepare(const ModelHandle& model) {
  if (!model) return false;
  {
    std::lock_guard lock(mutex_);
    if (state_ && model_ == model) return true;
  }
  // Made outside the lock: it takes long, and a state from another model is freed here too.
  auto state = model->create_state();
  if (!state) return false;
  std::unique_ptr<InferenceState> replaced;
  std::lock_guard lock(mutex_);
  replaced = std::exchange(state_, std::move(state));
  model_ = model;
  return true;
}

std::unique_ptr<InferenceState> PreparedState::take(const ModelHandle& model) {
  std::unique_ptr<InferenceState> state;
  ModelHandle made_from;
  {
    std::lock_guard lock(mutex_);
    state = std::move(state_);
    made_from = std::exchange(model_, nullptr);
  }
  if (made_from != model) state.reset();
  return state;
}

void PreparedState::discard() {
  std::unique_ptr<InferenceState> state;
  std::lock_guard lock(mutex_);
  state = std::move(state_);
  model_.reset();
}

bool PreparedState::waiting() const {
  std::lock_guard lock(mutex_);
  return state_ != nullptr;
}

}  // namespace velloran::core::whisper
