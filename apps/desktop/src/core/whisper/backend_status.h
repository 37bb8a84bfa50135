#pragma once
// The record of how recognition ran this session, kept in diagnostics/backend-runtime-status.json
// for the diagnostics export.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velloran::core::whisper {

inline constexpr std::string_view kBackendStatusFileName = "backend-runtime-status.json";

enum class Backend { Vulkan, Cpu, None };

// What one call of the loader did.
struct LoadOutcome {
  Backend backend = Backend::None;
  std::optional<std::string> fallback_reason;  // why the CPU ran instead of the GPU
  bool gpu_failed = false;
  bool forced_cpu = false;
};

struct BackendRuntimeStatus {
  std::string actual_backend = "none";
  std::optional<std::string> last_fallback_reason;
  std::uint32_t gpu_failure_count = 0;
  bool session_force_cpu = false;

  friend bool operator==(const BackendRuntimeStatus&, const BackendRuntimeStatus&) = default;
};

std::string backend_status_json(const BackendRuntimeStatus& status);

class BackendStatusRecorder {
 public:
  explicit BackendStatusRecorder(std::filesystem::path diagnostics_dir);
  // Folds one load into the session's record and rewrites the file; a failed write is only logged.
  void record(const LoadOutcome& outcome);
  BackendRuntimeStatus status() const;
  std::filesystem::path file_path() const { return diagnostics_dir_ / kBackendStatusFileName; }

 private:
  std::filesystem::path diagnostics_dir_;
  mutable std::mutex mutex_;
  BackendRuntimeStatus status_;
};

}  // namespace velloran::core::whisper
