#pragma once
// Saved recordings: root/YYYY/MM/DD/YYYY-MM-DD_hh-mm-ss.opus (or .wav when anything on the Opus
// path fails) with a .json record of the same name, named after the UTC second of the save.

#include <filesystem>

#include "errors.h"
#include "managers/audio_files/audio_data.h"
#include "managers/audio_storage_writers.h"
#include "support/clock.h"

namespace velloran::managers {

class AudioStorageManager {
 public:
  // Creates root with its parents when it cannot be read; a root that exists in any form passes.
  static AppResult<AudioStorageManager> create(std::filesystem::path root,
                                               support::Clock& clock,
                                               RecordingWriters writers = {});

  // Writes the recording and its record; returns the path of the audio file written.
  AppResult<std::filesystem::path> save_recording(const audio_files::AudioData& audio) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  AudioStorageManager(std::filesystem::path root, support::Clock& clock, RecordingWriters writers)
      : root_(std::move(root)), clock_(&clock), writers_(std::move(writers)) {}

  std::filesystem::path root_;
  support::Clock* clock_;
  RecordingWriters writers_;
};

}  // namespace velloran::managers
