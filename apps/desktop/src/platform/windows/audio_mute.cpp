#include "platform/windows/audio_mute.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "errors.h"
#include "os/atomic_file.h"
#include "support/json_text.h"
#include "support/log.h"
#include "support/whole_file.h"

namespace velloran::platform::windows {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "platform::windows::audio_mute";
constexpr int kRecoveryAttempts = 3;
constexpr auto kRecoveryPause = std::chrono::milliseconds(150);
constexpr float kDuckFactor = 0.1f;
// A journal is under a hundred bytes; anything far larger is not one.
constexpr std::uint64_t kMaxJournalBytes = 64 * 1024;

float clamp_volume(float volume) { return std::clamp(volume, 0.0f, 1.0f); }

// The endpoint with its identifier and volume control, or nothing when any of them is missing.
std::unique_ptr<os::AudioEndpoint> opened(Expected<std::unique_ptr<os::AudioEndpoint>, os::EndpointError> endpoint) {
  if (!endpoint || !*endpoint || (*endpoint)->id().empty()) return nullptr;
  return std::move(*endpoint);
}

}  // namespace

std::string serialize_recovery_snapshot(const RecoverySnapshot& snapshot) {
  std::string out = "{\"endpoint_id\":";
  support::append_json_string(out, snapshot.endpoint_id);
  out += ",\"previous_volume\":";
  out += support::json_f32(snapshot.previous_volume);
  out += ",\"previous_mute_state\":";
  out += snapshot.previous_mute_state ? "true" : "false";
  out += '}';
  return out;
}

std::optional<RecoverySnapshot> parse_recovery_snapshot(std::string_view text) {
  std::set<std::string> keys;
  bool repeated = false;
  auto watch_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && !keys.insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  auto json = nlohmann::json::parse(text, watch_keys, /*allow_exceptions=*/false);
  if (json.is_discarded() || repeated || !json.is_object()) return std::nullopt;
  auto id = json.find("endpoint_id");
  auto volume = json.find("previous_volume");
  auto mute = json.find("previous_mute_state");
  if (id == json.end() || volume == json.end() || mute == json.end()) return std::nullopt;
  if (!id->is_string() || !volume->is_number() || !mute->is_boolean()) return std::nullopt;
  return RecoverySnapshot{id->get<std::string>(), static_cast<float>(volume->get<double>()), mute->get<bool>()};
}

std::optional<fs::path> recovery_snapshot_path(const std::optional<fs::path>& data_dir) {
  if (!data_dir) return std::nullopt;
  return *data_dir / kRecoverySnapshotFileName;
}

void remove_recovery_snapshot(const std::optional<fs::path>& path) {
  if (!path) return;
  std::error_code ignored;
  fs::remove(*path, ignored);
}

AudioDucker::AudioDucker(std::shared_ptr<os::EndpointVolume> endpoints, std::optional<fs::path> data_dir,
                         support::Clock& clock)
    : endpoints_(std::move(endpoints)), data_dir_(std::move(data_dir)), clock_(clock) {}

std::optional<RecoverySnapshot> AudioDucker::read_snapshot() const {
  auto path = snapshot_path();
  if (!path) return std::nullopt;
  auto text = support::read_whole_text_file(*path, kMaxJournalBytes, support::Links::Refuse);
  if (!text) return std::nullopt;
  return parse_recovery_snapshot(*text);
}

Expected<void, std::string> AudioDucker::persist(const RecoverySnapshot& snapshot) const {
  auto path = snapshot_path();
  if (!path) return std::unexpected(std::string("Missing app data directory for mute recovery"));
  return os::replace_file_contents_creating_folder(*path, serialize_recovery_snapshot(snapshot), support::Links::Refuse);
}

void AudioDucker::reset_state() {
  if (auto state = state_.lock()) **state = DuckState{};
}

bool AudioDucker::is_ducked() const {
  auto state = state_.lock();
  return state && (*state)->ducked;
}

void AudioDucker::duck() {
  auto state = state_.lock();
  if (!state || (*state)->ducked) return;
  auto enumerator = endpoints_->create_enumerator();
  if (!enumerator) return;
  auto endpoint = opened((*enumerator)->default_render_endpoint());
  if (!endpoint) return;

  if (auto muted = endpoint->is_muted(); muted && *muted) {
    log::debug(kTarget, "Skipping audio ducking because endpoint '{}' is already muted", endpoint->id());
    return;
  }
  RecoverySnapshot snapshot{endpoint->id(), endpoint->master_volume().value_or(1.0f), false};

  // A journal that a failed recovery left behind holds the level from before that ducking; the
  // current level is still lowered, so journalling it would lose the user's volume for good.
  bool kept_leftover = false;
  if (auto leftover = read_snapshot()) {
    if (leftover->endpoint_id == snapshot.endpoint_id) {
      snapshot = *leftover;
      kept_leftover = true;
    } else if (!settle_other_endpoint(**enumerator, *leftover)) {
      return;
    }
  }
  if (!kept_leftover) {
    if (auto saved = persist(snapshot); !saved) {
      log::warn(kTarget, "Skipping audio ducking because recovery snapshot could not be persisted: {}", saved.error());
      return;
    }
    log::debug(kTarget, "Audio ducking snapshot_saved endpoint='{}' volume={} mute={}", snapshot.endpoint_id,
               snapshot.previous_volume, snapshot.previous_mute_state);
  }

  float target = clamp_volume(snapshot.previous_volume * kDuckFactor);
  if (!endpoint->set_master_volume(target)) {
    if (!kept_leftover) remove_recovery_snapshot(snapshot_path());
    log::warn(kTarget, "Audio ducking failed endpoint='{}' reason=set_volume_failed target_volume={}",
              snapshot.endpoint_id, target);
    return;
  }
  **state = DuckState{true, snapshot.endpoint_id, snapshot.previous_volume, snapshot.previous_mute_state};
  log::debug(kTarget, "Audio ducking applied on endpoint '{}': {} -> {}", snapshot.endpoint_id,
             snapshot.previous_volume, target);
}

void AudioDucker::restore() {
  RecoverySnapshot snapshot;
  {
    auto state = state_.lock();
    if (!state || !(*state)->ducked) return;
    snapshot = {(*state)->saved_endpoint_id.value_or(""), (*state)->saved_volume, (*state)->saved_mute};
  }
  auto enumerator = endpoints_->create_enumerator();
  if (!enumerator) {
    log::warn(kTarget, "Audio recovery restore_failed reason=enumerator_unavailable saved_endpoint='{}'",
              snapshot.endpoint_id);
    return;
  }
  if (!restore_endpoint(**enumerator, snapshot)) {
    log::warn(kTarget, "Audio recovery restore_failed reason=unmute_restore_unsuccessful saved_endpoint='{}'",
              snapshot.endpoint_id);
    return;
  }
  reset_state();
  remove_recovery_snapshot(snapshot_path());
  log::debug(kTarget, "System audio volume restored on endpoint '{}': {}", snapshot.endpoint_id,
             snapshot.previous_volume);
}

bool AudioDucker::restore_endpoint(os::AudioEndpointEnumerator& enumerator, const RecoverySnapshot& snapshot) const {
  auto default_endpoint = opened(enumerator.default_render_endpoint());
  if (!default_endpoint) {
    log::warn(kTarget, "Audio recovery restore_failed reason=default_endpoint_unavailable saved_endpoint='{}'",
              snapshot.endpoint_id);
    return false;
  }
  std::unique_ptr<os::AudioEndpoint> saved_endpoint;
  std::string_view fallback_reason = "none";
  if (snapshot.endpoint_id.empty()) {
    fallback_reason = "missing_saved_endpoint";
  } else if (snapshot.endpoint_id != default_endpoint->id()) {
    saved_endpoint = opened(enumerator.endpoint(snapshot.endpoint_id));
    if (!saved_endpoint) fallback_reason = "saved_endpoint_unavailable";
  }
  os::AudioEndpoint& target = saved_endpoint ? *saved_endpoint : *default_endpoint;

  log::debug(kTarget,
             "Audio recovery restore_start requested_endpoint='{}' default_endpoint='{}' target_endpoint='{}' "
             "fallback_reason='{}' saved_volume={} saved_mute={}",
             snapshot.endpoint_id.empty() ? "<none>" : snapshot.endpoint_id, default_endpoint->id(), target.id(),
             fallback_reason, snapshot.previous_volume, snapshot.previous_mute_state);

  bool volume_ok = target.set_master_volume(clamp_volume(snapshot.previous_volume)).has_value();
  bool mute_ok = target.set_mute(snapshot.previous_mute_state).has_value();
  if (volume_ok && mute_ok) return true;
  log::warn(kTarget, "Audio recovery restore_failed target_endpoint='{}' fallback_reason='{}' volume_ok={} mute_ok={}",
            target.id(), fallback_reason, volume_ok, mute_ok);
  return false;
}

bool AudioDucker::settle_other_endpoint(os::AudioEndpointEnumerator& enumerator,
                                        const RecoverySnapshot& leftover) const {
  auto endpoint = opened(enumerator.endpoint(leftover.endpoint_id));
  if (!endpoint) {
    // An unplugged device: nothing is left to put back, and keeping its journal would stop
    // ducking for good.
    log::warn(kTarget,
              "Audio recovery leftover_discarded reason=saved_endpoint_gone saved_endpoint='{}' saved_volume={} "
              "saved_mute={}",
              leftover.endpoint_id, leftover.previous_volume, leftover.previous_mute_state);
    return true;
  }
  bool volume_ok = endpoint->set_master_volume(clamp_volume(leftover.previous_volume)).has_value();
  bool mute_ok = endpoint->set_mute(leftover.previous_mute_state).has_value();
  if (!volume_ok || !mute_ok) {
    log::warn(kTarget, "Skipping audio ducking because recovery snapshot could not be persisted: {}",
              fmt::format("an unrestored snapshot of endpoint '{}' is pending", leftover.endpoint_id));
    return false;
  }
  log::debug(kTarget, "Audio recovery leftover_restored endpoint='{}' volume={} mute={}", leftover.endpoint_id,
             leftover.previous_volume, leftover.previous_mute_state);
  return true;
}

void AudioDucker::startup_recovery() {
  auto snapshot = read_snapshot();
  if (!snapshot) {
    if (is_ducked()) restore();
    return;
  }
  for (int attempt = 1; attempt <= kRecoveryAttempts; ++attempt) {
    auto enumerator = endpoints_->create_enumerator();
    if (!enumerator) {
      log::warn(kTarget, "Audio recovery startup_recovery outcome=enumerator_unavailable attempt={} saved_endpoint='{}'",
                attempt, snapshot->endpoint_id);
    } else if (restore_endpoint(**enumerator, *snapshot)) {
      remove_recovery_snapshot(snapshot_path());
      reset_state();
      log::debug(kTarget, "Audio recovery startup_recovery outcome=restored attempt={} endpoint='{}' volume={} mute={}",
                 attempt, snapshot->endpoint_id, snapshot->previous_volume, snapshot->previous_mute_state);
      return;
    } else {
      log::warn(kTarget, "Audio recovery startup_recovery outcome=restore_failed attempt={} saved_endpoint='{}'",
                attempt, snapshot->endpoint_id);
    }
    if (attempt < kRecoveryAttempts) clock_.sleep_for(kRecoveryPause);
  }
  log::warn(kTarget, "Audio recovery startup_recovery outcome=gave_up attempts={} saved_endpoint='{}'",
            kRecoveryAttempts, snapshot->endpoint_id);
}

}  // namespace velloran::platform::windows
