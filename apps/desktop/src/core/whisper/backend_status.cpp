#include "core/whisper/backend_status.h"

#include <expected>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/log_targets.h"
#include "support/log.h"
#include "os/atomic_file.h"

namespace velloran::core::whisper {
namespace {

std::string_view backend_name(Backend backend) {
  switch (backend) {
    case Backend::Vulkan: return "vulkan";
    case Backend::Cpu: return "cpu";
    case Backend::None: break;
  }
  return "none";
}

}  // namespace

std::string backend_status_json(const BackendRuntimeStatus& status) {
  nlohmann::ordered_json json;
  json["actual_backend"] = status.actual_backend;
  json["last_fallback_reason"] = status.last_fallback_reason ? nlohmann::ordered_json(*status.last_fallback_reason) : nullptr;
  json["gpu_failure_count"] = status.gpu_failure_count;
  json["session_force_cpu"] = status.session_force_cpu;
  return json.dump(2);
}

BackendStatusRecorder::BackendStatusRecorder(std::filesystem::path diagnostics_dir)
    : diagnostics_dir_(std::move(diagnostics_dir)) {}

void BackendStatusRecorder::record(const LoadOutcome& outcome) {
  // Written under the lock so that two loads never leave the older record on disk.
  std::lock_guard lock(mutex_);
  status_.actual_backend = backend_name(outcome.backend);
  if (outcome.fallback_reason) status_.last_fallback_reason = outcome.fallback_reason;
  if (outcome.gpu_failed && status_.gpu_failure_count < std::numeric_limits<std::uint32_t>::max())
    ++status_.gpu_failure_count;
  status_.session_force_cpu = outcome.forced_cpu;
  if (auto written = os::replace_file_contents_creating_folder(file_path(), backend_status_json(status_),
                                                                support::Links::Refuse); !written)
    log::warn(kAudioServiceLogTarget, "Could not write {}: {}", file_path().string(), written.error());
}

BackendRuntimeStatus BackendStatusRecorder::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

}  // namespace velloran::core::whisper
