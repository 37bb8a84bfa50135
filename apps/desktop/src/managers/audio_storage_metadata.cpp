#include "managers/audio_storage_metadata.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "support/time_format.h"

namespace velloran::managers {

AppResult<std::string> metadata_json(const AudioMetadata& metadata) {
  try {
    nlohmann::ordered_json record;
    record["original_duration_ms"] = metadata.original_duration_ms;
    record["sample_rate"] = metadata.sample_rate;
    record["channels"] = metadata.channels;
    record["opus_bitrate"] = metadata.opus_bitrate;
    record["timestamp"] = support::format_rfc3339(metadata.timestamp, support::Rfc3339Offset::Z);
    return record.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(AppError::file_system(fmt::format("Failed to serialize metadata: {}", e.what())));
  }
}

AppResult<void> write_metadata(const std::filesystem::path& path, const AudioMetadata& metadata,
                               const support::WholeFileWriter& write_file) {
  auto text = metadata_json(metadata);
  if (!text) return forward_error(std::move(text));
  auto written = write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  if (!written)
    return std::unexpected(AppError::file_system(fmt::format("Failed to write metadata file: {}", written.error().error)));
  return {};
}

}  // namespace velloran::managers
