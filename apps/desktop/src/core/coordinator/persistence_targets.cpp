#include "core/coordinator/persistence_targets.h"

namespace velloran::core::coordinator {

namespace {

class FailsafeTarget final : public FailsafeSink {
 public:
  explicit FailsafeTarget(std::shared_ptr<managers::FailsafeManager> ring) : ring_(std::move(ring)) {}
  AppResult<void> save_recording(const managers::audio_files::AudioData& audio) override { return ring_->save_recording(audio); }

 private:
  std::shared_ptr<managers::FailsafeManager> ring_;
};

class RecordingTarget final : public RecordingStore {
 public:
  explicit RecordingTarget(std::shared_ptr<managers::AudioStorageManager> store) : store_(std::move(store)) {}
  AppResult<std::filesystem::path> save_recording(const managers::audio_files::AudioData& audio) override {
    return store_->save_recording(audio);
  }

 private:
  std::shared_ptr<managers::AudioStorageManager> store_;
};

class HistoryTarget final : public HistorySink {
 public:
  explicit HistoryTarget(managers::history::HistoryManager history) : history_(std::move(history)) {}
  AppResult<std::int64_t> add(const HistoryEntry& e) override {
    return history_.add_transcription_with_context(e.text, e.audio_file_path, e.duration_ms, e.language,
                                                   e.window_title, e.process_name, e.browser_url);
  }

 private:
  managers::history::HistoryManager history_;
};

}  // namespace

std::shared_ptr<FailsafeSink> failsafe_target(std::shared_ptr<managers::FailsafeManager> ring) {
  return ring ? std::make_shared<FailsafeTarget>(std::move(ring)) : nullptr;
}

std::shared_ptr<RecordingStore> recording_target(std::shared_ptr<managers::AudioStorageManager> store) {
  return store ? std::make_shared<RecordingTarget>(std::move(store)) : nullptr;
}

std::shared_ptr<HistorySink> history_target(managers::history::HistoryManager history) {
  return std::make_shared<HistoryTarget>(std::move(history));
}

}  // namespace velloran::core::coordinator
