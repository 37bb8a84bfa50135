#pragma once
// Lowers the default playback device to a tenth of its volume while a recording runs. The
// previous level is journalled before anything changes, so a crash mid-recording is undone at
// the next start instead of leaving the speakers quiet.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/endpoint_volume.h"
#include "support/clock.h"
#include "support/expected.h"
#include "support/guarded.h"

namespace velloran::platform::windows {

inline constexpr std::string_view kRecoverySnapshotFileName = "audio_mute_recovery.json";

struct RecoverySnapshot {
  std::string endpoint_id;
  float previous_volume = 1.0f;
  bool previous_mute_state = false;  // the ducker never lowers a muted endpoint, so it writes false
  friend bool operator==(const RecoverySnapshot&, const RecoverySnapshot&) = default;
};

// One compact JSON object, keys in the order endpoint_id, previous_volume, previous_mute_state.
std::string serialize_recovery_snapshot(const RecoverySnapshot& snapshot);
// Keys in any order, unknown ones ignored; a missing or repeated key, a wrong type or text that
// is not one JSON value gives nothing.
std::optional<RecoverySnapshot> parse_recovery_snapshot(std::string_view text);

// The journal inside the data folder; nothing when the folder is unknown.
std::optional<std::filesystem::path> recovery_snapshot_path(const std::optional<std::filesystem::path>& data_dir);
// Deletes the journal; a missing path or a failed deletion is ignored.
void remove_recovery_snapshot(const std::optional<std::filesystem::path>& path);

class AudioDucker {
 public:
  // data_dir: the folder of the journal, nothing when it cannot be determined (no ducking then).
  AudioDucker(std::shared_ptr<os::EndpointVolume> endpoints, std::optional<std::filesystem::path> data_dir,
              support::Clock& clock);

  void duck();
  bool is_ducked() const;
  void restore();
  // Applies a journal left on disk; without a usable one, undoes a ducking still in force.
  void startup_recovery();
  // Puts the snapshot's volume and mute state back on its endpoint, or on the default one when
  // that endpoint is gone; true when both were set.
  bool restore_endpoint(os::AudioEndpointEnumerator& enumerator, const RecoverySnapshot& snapshot) const;

 private:
  struct DuckState {
    bool ducked = false;
    std::optional<std::string> saved_endpoint_id;
    float saved_volume = 1.0f;
    bool saved_mute = false;
  };

  std::optional<std::filesystem::path> snapshot_path() const { return recovery_snapshot_path(data_dir_); }
  std::optional<RecoverySnapshot> read_snapshot() const;
  Expected<void, std::string> persist(const RecoverySnapshot& snapshot) const;
  void reset_state();
  // A journal of another endpoint is put back on it before a new one replaces it; false when that
  // endpoint is still there but refused the old level.
  bool settle_other_endpoint(os::AudioEndpointEnumerator& enumerator, const RecoverySnapshot& leftover) const;

  std::shared_ptr<os::EndpointVolume> endpoints_;
  std::optional<std::filesystem::path> data_dir_;
  support::Clock& clock_;
  mutable support::Guarded<DuckState> state_;
};

}  // namespace velloran::platform::windows
