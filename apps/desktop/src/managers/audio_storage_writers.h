#pragma once
// The two file writers of the saved recordings. Each writes its audio file and the metadata
// record beside it, both built in memory and written whole; a recording whose record cannot be
// written is removed again, so no half of one is left.

#include <chrono>
#include <filesystem>

#include "errors.h"
#include "managers/audio_files/audio_data.h"
#include "managers/audio_files/opus_encoder.h"
#include "support/whole_file.h"

namespace velloran::managers {

// What the writers use of the outside world, replaceable to stand in failures.
struct RecordingWriters {
  audio_files::OpusEncoderFactory make_encoder = audio_files::make_libopus_encoder;
  support::WholeFileWriter write_file = support::replace_whole_file;
};

// Paths of one recording: stem is the date folder joined with the base name, without extension.
std::filesystem::path audio_path(const std::filesystem::path& stem, std::string_view extension);

// stem.opus and stem.json; AudioEncoding errors for the encoder, FileSystem errors for the files.
AppResult<std::filesystem::path> save_opus(const std::filesystem::path& stem, const audio_files::AudioData& audio,
                                           std::chrono::system_clock::time_point instant,
                                           const RecordingWriters& writers);

// stem.wav and stem.json; FileSystem errors.
AppResult<std::filesystem::path> save_wav(const std::filesystem::path& stem, const audio_files::AudioData& audio,
                                          std::chrono::system_clock::time_point instant,
                                          const RecordingWriters& writers);

}  // namespace velloran::managers
