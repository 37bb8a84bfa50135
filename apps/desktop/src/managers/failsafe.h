#pragma once
// The failsafe ring: the latest recordings as failsafe_<n>.wav in a folder of their own, each
// save replacing the next slot in rotation (a failed save leaves the slot as it was). A restart
// continues at the slot of the oldest file; the scan reads only the files' headers.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>

#include "errors.h"
#include "managers/audio_files/audio_data.h"
#include "support/clock.h"
#include "support/guarded.h"

namespace velloran::managers {

struct FailsafeEntry {
  std::filesystem::path path;
  std::uint64_t duration_ms = 0;
  // Time of the save, or the file's modification time for files found at start-up.
  std::chrono::system_clock::time_point timestamp;
};

class FailsafeManager {
 public:
  static constexpr std::size_t kMinCapacity = 1;
  static constexpr std::size_t kRecommendedMaxCapacity = 100;

  // Creates the folder when missing and scans slots 0 to capacity - 1; unreadable ring files are
  // skipped, never fatal. Fails for capacity 0, a folder that cannot be created or a poisoned lock.
  static AppResult<std::shared_ptr<FailsafeManager>> create(std::filesystem::path folder, std::size_t capacity,
                                                            support::Clock& clock);

  // Writes the next slot; the slot advances even when the write then fails.
  AppResult<void> save_recording(const AudioData& audio);

  // Reads a ring file back: samples divided by 32767, the duration from the sample count.
  static AppResult<AudioData> load_recording(const std::filesystem::path& path);

  // Number of known ring files.
  AppResult<std::size_t> count() const;

  ~FailsafeManager();
  FailsafeManager(const FailsafeManager&) = delete;
  FailsafeManager& operator=(const FailsafeManager&) = delete;

 private:
  FailsafeManager(std::filesystem::path folder, std::size_t capacity, support::Clock& clock)
      : failsafe_dir_(std::move(folder)), capacity_(capacity), clock_(&clock) {}
  std::filesystem::path slot_path(std::size_t slot) const;
  AppResult<void> load_existing();
  std::size_t oldest_slot() const;
  AppResult<void> write_slot_file(const std::filesystem::path& path, const AudioData& audio) const;

  mutable support::Guarded<std::deque<FailsafeEntry>> buffer_;
  std::filesystem::path failsafe_dir_;
  mutable support::Guarded<std::size_t> current_slot_;
  std::size_t capacity_;
  support::Clock* clock_;
};

}  // namespace velloran::managers
