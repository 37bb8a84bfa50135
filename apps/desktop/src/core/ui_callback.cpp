#include "core/ui_callback.h"

#include <atomic>
#include <memory>
#include <utility>

#include "support/log.h"

namespace velloran::core {

namespace {

constexpr std::string_view kTarget = "core::ui_callback";

// A process-wide slot filled at most once. Reading is one atomic load, so the capture thread
// can report levels without a lock. The stored callback is never freed outside tests: a
// detached thread may still be calling it while the process ends.
template <typename F>
class SetOnce {
 public:
  void set(F value) {
    if (!value) return;
    auto owned = std::make_unique<const F>(std::move(value));
    const F* empty = nullptr;
    if (slot_.compare_exchange_strong(empty, owned.get(), std::memory_order_acq_rel)) owned.release();
  }
  const F* get() const { return slot_.load(std::memory_order_acquire); }
  void reset() { delete slot_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  std::atomic<const F*> slot_{nullptr};
};

SetOnce<UiStateCallback> ui_state_callback;
SetOnce<AudioLevelCallback> audio_level_callback;

}  // namespace

void set_ui_state_callback(UiStateCallback callback) { ui_state_callback.set(std::move(callback)); }

void set_audio_level_callback(AudioLevelCallback callback) { audio_level_callback.set(std::move(callback)); }

void emit_ui_state(UiState state) {
  if (const auto* callback = ui_state_callback.get()) {
    (*callback)(state);
    return;
  }
  log::debug(kTarget, "UI state callback not set, ignoring state change: {}", ui_state_name(state));
}

void report_audio_level(float level) {
  if (const auto* callback = audio_level_callback.get()) (*callback)(level);
}

void reset_ui_callbacks_for_tests() {
  ui_state_callback.reset();
  audio_level_callback.reset();
}

}  // namespace velloran::core
