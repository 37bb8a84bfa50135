#pragma once
// One finished dictation on its way to the failsafe ring, the saved recordings and the history.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"

namespace velloran::managers {
struct AudioData;
}

namespace velloran::core {

// The three places a job is written to, as the worker sees them.
class FailsafeSink {
 public:
  virtual ~FailsafeSink() = default;
  virtual AppResult<void> save_recording(const managers::AudioData& audio) = 0;
};

class RecordingStore {
 public:
  virtual ~RecordingStore() = default;
  virtual AppResult<std::filesystem::path> save_recording(const managers::AudioData& audio) = 0;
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

struct PersistenceJob {
  std::string text;
  std::optional<std::vector<float>> samples;  // mono 16 kHz; absent when the dictation has no audio
  std::uint64_t duration_ms = 0;
  std::string language;
  std::optional<std::string> window_title;
  std::optional<std::string> process_name;
  std::optional<std::string> browser_url;
  std::shared_ptr<FailsafeSink> failsafe;
  std::shared_ptr<RecordingStore> audio_storage;
  std::shared_ptr<HistorySink> history;
};

}  // namespace velloran::core
