#include "logging/diagnostics_summary.h"

#include <nlohmann/json.hpp>

#include "logging/build_info.h"

namespace velloran::logging {

namespace {
template <typename T, typename F>
nlohmann::ordered_json member_or_null(const std::optional<T>& source, F field) {
  if (!source) return nullptr;
  return field(*source);
}
}  // namespace

std::string summary_json(const DiagnosticsSummary& s) {
  const auto& settings = s.settings;
  const auto& status = s.status;
  nlohmann::ordered_json json;
  json["generated_at"] = s.generated_at;
  json["app_version"] = app_version();
  json["platform"] = "linux";
  json["log_file_name"] = member_or_null(s.log_file_name, [](const std::string& name) { return name; });
  json["hardware_acceleration_mode"] = member_or_null(settings, [](auto& v) { return v.hardware_acceleration_mode; });
  json["selected_model"] = member_or_null(settings, [](auto& v) { return v.selected_model; });
  json["selected_language"] = member_or_null(settings, [](auto& v) { return v.selected_language; });
  json["logging_level"] = member_or_null(settings, [](auto& v) { return v.logging_level; });
  json["privacy_notice"] = kPrivacyNotice;
  json["actual_backend"] = member_or_null(status, [](auto& v) { return v.actual_backend; });
  json["last_fallback_reason"] = member_or_null(status, [](auto& v) -> nlohmann::ordered_json {
    if (!v.last_fallback_reason) return nullptr;
    return *v.last_fallback_reason;
  });
  json["gpu_failure_count"] = member_or_null(status, [](auto& v) { return v.gpu_failure_count; });
  json["session_force_cpu"] = member_or_null(status, [](auto& v) { return v.session_force_cpu; });
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace velloran::logging
