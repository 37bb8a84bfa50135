#include "managers/audio_storage_writers.h"

#include <fmt/format.h>

#include "managers/audio_files/opus_writer.h"
#include "managers/audio_files/path_text.h"
#include "managers/audio_files/sample_conversion.h"
#include "managers/audio_files/wav_file.h"
#include "managers/audio_storage_metadata.h"
#include "managers/log_targets.h"
#include "support/log.h"

namespace velloran::managers {

using audio_files::AudioData;

namespace {

constexpr std::string_view kTarget = kAudioStorageLogTarget;

// The audio file first, then its record; format names the kind in the error ("Opus", "WAV").
AppResult<void> write_audio_and_record(const std::filesystem::path& stem, const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes, std::string_view format,
                                       const AudioData& audio, std::uint32_t opus_bitrate,
                                       std::chrono::system_clock::time_point instant,
                                       const RecordingWriters& writers) {
  const auto record_path = audio_path(stem, ".json");
  // The stem was free, so whatever a failed write left there is a half of this recording.
  auto drop_both = [&] {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(record_path, ignored);
  };
  if (auto written = writers.write_file(path, bytes); !written) {
    drop_both();
    return std::unexpected(
        AppError::file_system(fmt::format("Failed to write {} file: {}", format, written.error().error)));
  }
  auto recorded = write_metadata(record_path, AudioMetadata{audio.duration_ms, audio.sample_rate, 1, opus_bitrate, instant},
                                 writers.write_file);
  if (!recorded) drop_both();
  return recorded;
}

}  // namespace

std::filesystem::path audio_path(const std::filesystem::path& stem, std::string_view extension) {
  std::filesystem::path path = stem;
  path += extension;
  return path;
}

AppResult<std::filesystem::path> save_opus(const std::filesystem::path& stem, const AudioData& audio,
                                           std::chrono::system_clock::time_point instant,
                                           const RecordingWriters& writers) {
  const auto path = audio_path(stem, ".opus");
  log::info(kTarget, "Saving audio to: {}", audio_files::path_text(path));
  log::debug(kTarget, "Encoding {} samples to Opus", audio.samples.size());

  auto bytes = audio_files::encode_ogg_opus(audio.samples, audio.sample_rate, writers.make_encoder);
  if (!bytes) return forward_error(std::move(bytes));
  auto written = write_audio_and_record(stem, path, *bytes, "Opus", audio, audio_files::kOpusBitrate, instant, writers);
  if (!written) return forward_error(std::move(written));
  log::info(kTarget, "Audio saved successfully: {} bytes", bytes->size());
  return path;
}

AppResult<std::filesystem::path> save_wav(const std::filesystem::path& stem, const AudioData& audio,
                                          std::chrono::system_clock::time_point instant,
                                          const RecordingWriters& writers) {
  const auto path = audio_path(stem, ".wav");
  log::info(kTarget, "Saving audio as WAV to: {}", audio_files::path_text(path));
  if (!audio_files::fits_wav(audio.samples.size()))
    return std::unexpected(AppError::file_system(fmt::format(
        "Failed to write WAV file: {} samples exceed the size a WAV header can describe", audio.samples.size())));

  auto bytes = audio_files::encode_wav_mono16(audio.samples, audio.sample_rate, audio_files::to_pcm16_clamped);
  auto written = write_audio_and_record(stem, path, bytes, "WAV", audio, 0, instant, writers);
  if (!written) return forward_error(std::move(written));
  log::info(kTarget, "Audio saved successfully as WAV: {} bytes", bytes.size());
  return path;
}

}  // namespace velloran::managers
