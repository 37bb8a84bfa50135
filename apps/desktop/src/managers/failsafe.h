#pragma once
// The failsafe ring: the latest recordings as failsafe_<n>.wav in a folder of their own, each
// save replacing the next slot in rotation (a failed save leaves the slot as it was). A restart
// fills the slots without a file first, then continues at the oldest file; the scan reads only
// the files' headers.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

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
  AppResult<void> save_recording(const audio_files::AudioData& audio);

  // A dictation still being recognised is held in a file of its own beside the slots, so that
  // one later cancelled or found blank displaces no recording; a held file that a kill or an
  // abort left behind is moved into the ring by the next start, or set aside as
  // unreadable_<name> when it cannot be read.
  AppResult<std::filesystem::path> hold(std::span<const float> samples, std::uint32_t sample_rate);
  // Moves a held recording into the next slot, as a save would write it.
  AppResult<void> keep_held(const std::filesystem::path& held, std::uint64_t duration_ms);
  static void drop_held(const std::filesystem::path& held);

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
  std::vector<std::size_t> rotation_order() const;
  void keep_held_left_behind();
  bool is_cut_off_write(std::string_view name) const;
  void set_aside_unreadable(const std::filesystem::path& held, const AppError& error) const;
  // Takes the next slot of the rotation and advances it.
  AppResult<std::filesystem::path> take_slot();
  AppResult<void> note_saved(const std::filesystem::path& path, std::uint64_t duration_ms,
                             std::chrono::system_clock::time_point timestamp);
  // The folder may have been removed while the program runs.
  AppResult<void> ensure_dir() const;
  AppResult<void> write_slot_file(const std::filesystem::path& path, std::span<const float> samples,
                                  std::uint32_t sample_rate) const;

  mutable support::Guarded<std::deque<FailsafeEntry>, support::LockRank::Service> buffer_;
  std::filesystem::path failsafe_dir_;
  // Index into rotation_ of the slot the next save writes.
  mutable support::Guarded<std::size_t, support::LockRank::ServiceDetail> current_slot_;
  // Every slot once, in the order saves take them.
  std::vector<std::size_t> rotation_;
  std::size_t capacity_;
  std::atomic<std::uint64_t> held_count_{0};
  support::Clock* clock_;
};

}  // namespace velloran::managers
