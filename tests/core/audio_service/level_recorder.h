#pragma once
// Installs an audio-level callback that keeps every level it gets, from any thread. Declare it
// before anything that may still report, so it is removed last.

#include <mutex>
#include <vector>

#include "core/ui_callback.h"
#include "process_slots.h"

namespace velloran::core::testing {

class LevelRecorder {
 public:
  LevelRecorder() {
    fixtures::empty_ui_callbacks();
    set_audio_level_callback([this](float level) {
      std::lock_guard lock(mutex_);
      levels_.push_back(level);
    });
  }
  ~LevelRecorder() { fixtures::empty_ui_callbacks(); }
  LevelRecorder(const LevelRecorder&) = delete;
  LevelRecorder& operator=(const LevelRecorder&) = delete;

  std::vector<float> levels() const {
    std::lock_guard lock(mutex_);
    return levels_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    levels_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<float> levels_;
};

}  // namespace velloran::core::testing
