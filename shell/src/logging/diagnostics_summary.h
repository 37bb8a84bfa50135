#pragma once
// The "summary.json" entry of a diagnostics archive.

#include <optional>
#include <string>
#include <string_view>

#include "logging/backend_runtime_status.h"

namespace velloran::logging {

inline constexpr std::string_view kPrivacyNotice =
    "No audio recordings or transcription text are automatically included. User chooses if/what to share.";

// The settings as people read them: variant names ("CpuOnly", "Turbo", "Debug").
struct SummarySettings {
  std::string hardware_acceleration_mode;
  std::string selected_model;
  std::string selected_language;
  std::string logging_level;
};

struct DiagnosticsSummary {
  std::string generated_at;
  std::optional<std::string> log_file_name;
  std::optional<SummarySettings> settings;  // none when the settings could not be loaded
  std::optional<BackendRuntimeStatus> status;  // none when the status record is missing or invalid
};

// Thirteen members in a fixed order, absent values as null, two-space indentation, UTF-8 as it
// is, no line break after the closing brace.
std::string summary_json(const DiagnosticsSummary& summary);

}  // namespace velloran::logging
