#pragma once
// The recognition back-end status record "backend-runtime-status.json" in the diagnostics
// folder. Only read here, strictly: anything doubtful makes the record invalid.

#include <optional>
#include <string_view>

#include "core/whisper/backend_status.h"

namespace velloran::logging {

// The record and its file name are the recognition's own.
using core::whisper::BackendRuntimeStatus;
using core::whisper::kBackendStatusFileName;

// Valid UTF-8 holding exactly one JSON value: an object with the four members (other members
// ignored, last_fallback_reason optional, none given twice) or an array of the four values in
// order. Nothing when the bytes are anything else.
std::optional<BackendRuntimeStatus> parse_backend_runtime_status(std::string_view bytes);

}  // namespace velloran::logging
