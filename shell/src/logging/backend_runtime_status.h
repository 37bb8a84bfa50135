#pragma once
// The recognition back-end status record "backend-runtime-status.json" in the diagnostics
// folder. Only read here, strictly: anything doubtful makes the record invalid.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velloran::logging {

inline constexpr std::string_view kBackendStatusFileName = "backend-runtime-status.json";

struct BackendRuntimeStatus {
  std::string actual_backend;
  std::optional<std::string> last_fallback_reason;
  std::uint32_t gpu_failure_count = 0;
  bool session_force_cpu = false;

  friend bool operator==(const BackendRuntimeStatus&, const BackendRuntimeStatus&) = default;
};

// Valid UTF-8 holding exactly one JSON value: an object with the four members (other members
// ignored, last_fallback_reason optional, none given twice) or an array of the four values in
// order. Nothing when the bytes are anything else.
std::optional<BackendRuntimeStatus> parse_backend_runtime_status(std::string_view bytes);

}  // namespace velloran::logging
