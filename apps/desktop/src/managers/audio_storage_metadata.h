#pragma once
// The JSON record written beside every saved recording.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "errors.h"
#include "support/whole_file.h"

namespace velloran::managers {

struct AudioMetadata {
  std::uint64_t original_duration_ms = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 1;
  std::uint32_t opus_bitrate = 0;  // 0 for a WAV recording
  std::chrono::system_clock::time_point timestamp;
};

// Pretty-printed with two-space indents, keys in field order, no final line break.
AppResult<std::string> metadata_json(const AudioMetadata& metadata);

// Serializes and writes the record; errors are FileSystem errors.
AppResult<void> write_metadata(const std::filesystem::path& path, const AudioMetadata& metadata,
                               const support::WholeFileWriter& write_file);

}  // namespace velloran::managers
