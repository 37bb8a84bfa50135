#include "managers/audio_storage.h"

#include <fmt/format.h>

#include <system_error>

#include "managers/audio_files/path_text.h"
#include "managers/log_targets.h"
#include "support/io_error.h"
#include "support/whole_file.h"
#include "support/log.h"
#include "support/time_format.h"

namespace velloran::managers {

namespace {

using audio_files::path_text;
constexpr std::string_view kTarget = kAudioStorageLogTarget;
constexpr std::string_view kExtensions[] = {".opus", ".wav", ".json"};

bool taken(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Two recordings in one second get "_1", "_2", ... so neither overwrites the other.
std::filesystem::path free_stem(const std::filesystem::path& folder, const std::string& base) {
  for (unsigned suffix = 0;; ++suffix) {
    std::filesystem::path stem = folder / (suffix == 0 ? base : fmt::format("{}_{}", base, suffix));
    bool in_use = false;
    for (auto extension : kExtensions) in_use = in_use || taken(audio_path(stem, extension));
    if (!in_use) return stem;
  }
}

// A failed Opus attempt leaves nothing that the WAV record could be mistaken for.
void remove_failed_opus_output(const std::filesystem::path& stem) {
  for (auto extension : {".opus", ".json"}) {
    const auto path = audio_path(stem, extension);
    std::error_code ec;
    if (!taken(path)) continue;
    if (std::filesystem::remove(path, ec))
      log::info(kTarget, "Removed incomplete Opus output: {}", path_text(path));
    else if (ec)
      log::warn(kTarget, "Failed to remove incomplete Opus output {}: {}", path_text(path), IoError::from_error_code(ec));
  }
}

}  // namespace

AppResult<AudioStorageManager> AudioStorageManager::create(std::filesystem::path root, support::Clock& clock,
                                                           RecordingWriters writers) {
  auto created = support::ensure_folder(root);
  if (!created)
    return std::unexpected(AppError::file_system(fmt::format("Failed to create storage root: {}", created.error())));
  if (*created) log::info(kTarget, "Created audio storage root: {}", path_text(root));
  log::info(kTarget, "AudioStorageManager initialized with root: {}", path_text(root));
  return AudioStorageManager(std::move(root), clock, std::move(writers));
}

AppResult<std::filesystem::path> AudioStorageManager::save_recording(const audio_files::AudioData& audio) const {
  // One instant names the folder, the files and the record.
  const auto instant = clock_->system_now();
  const auto folder = root_ / support::format_utc(instant, "%Y") / support::format_utc(instant, "%m") /
                      support::format_utc(instant, "%d");
  auto created = support::ensure_folder(folder);
  if (!created)
    return std::unexpected(AppError::file_system(fmt::format("Failed to create date directory: {}", created.error())));
  if (*created) log::debug(kTarget, "Created date directory: {}", path_text(folder));

  const auto stem = free_stem(folder, support::format_utc(instant, "%Y-%m-%d_%H-%M-%S"));
  auto opus = save_opus(stem, audio, instant, writers_);
  if (opus) {
    log::info(kTarget, "Audio saved successfully as Opus");
    return opus;
  }
  log::warn(kTarget, "Opus encoding failed: {}. Falling back to WAV format.", opus.error());
  remove_failed_opus_output(stem);
  return save_wav(stem, audio, instant, writers_);
}

}  // namespace velloran::managers
