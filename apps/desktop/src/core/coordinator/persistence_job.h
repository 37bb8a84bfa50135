#pragma once
// One finished dictation on its way to the failsafe ring, the saved recordings and the history.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "managers/audio_files/audio_data.h"
#include "support/recognition_audio.h"

namespace velloran::core::coordinator {

// The three places a job is written to, as the worker sees them.
class FailsafeSink {
 public:
  virtual ~FailsafeSink() = default;
  virtual AppResult<void> save_recording(const managers::audio_files::AudioData& audio) = 0;
};

class RecordingStore {
 public:
  virtual ~RecordingStore() = default;
  virtual AppResult<std::filesystem::path> save_recording(const managers::audio_files::AudioData& audio) = 0;
};

struct HistoryEntry {
  const std::string& text;
  const std::string& audio_file_path;
  std::uint64_t duration_ms;
  const std::optional<std::string>& language;
  const std::optional<std::string>& window_title;
  const std::optional<std::string>& process_name;
  const std::optional<std::string>& browser_url;
};

class HistorySink {
 public:
  virtual ~HistorySink() = default;
  virtual AppResult<std::int64_t> add(const HistoryEntry& entry) = 0;
};

// A job's recording, shared read-only by the job's copies and by every attempt, so neither a
// retry nor the copy kept for the recovery journal copies the samples.
class JobSamples {
 public:
  JobSamples() = default;
  JobSamples(std::nullopt_t) {}
  // Mono 16 kHz; the duration follows from the count.
  JobSamples(std::vector<float> samples) {
    const std::uint64_t duration_ms = support::audio_duration_ms(samples.size());
    audio_ = std::make_shared<const managers::audio_files::AudioData>(
        managers::audio_files::AudioData{std::move(samples), duration_ms, support::kRecognitionSampleRate});
  }

  explicit operator bool() const { return audio_ != nullptr; }
  void reset() { audio_.reset(); }
  std::size_t size() const { return audio_ ? audio_->samples.size() : 0; }
  const managers::audio_files::AudioData& audio() const { return *audio_; }
  // The recording's length; 0 without one.
  std::uint64_t duration_ms() const { return audio_ ? audio_->duration_ms : 0; }

 private:
  std::shared_ptr<const managers::audio_files::AudioData> audio_;
};

struct PersistenceJob {
  std::string text;
  JobSamples samples;  // absent when the dictation has no audio; it carries the duration
  std::string language;
  std::optional<std::string> window_title;
  std::optional<std::string> process_name;
  std::optional<std::string> browser_url;
  std::shared_ptr<FailsafeSink> failsafe;
  std::shared_ptr<RecordingStore> audio_storage;
  std::shared_ptr<HistorySink> history;
};

}  // namespace velloran::core::coordinator
