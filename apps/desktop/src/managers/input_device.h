#pragma once
// Which capture device a recording uses.

#include <memory>
#include <optional>
#include <string>

#include "errors.h"
#include "os/audio_host.h"

namespace velloran::managers {

// The named microphone (exact name first, then ignoring case), or the default device when no
// name is set. A named microphone that is missing is an error: the user chose it, so recording
// another one instead would be wrong.
Expected<std::shared_ptr<os::AudioDevice>, ServiceError> resolve_input_device(
    const os::AudioHost& host, const std::optional<std::string>& selected_microphone);

}  // namespace velloran::managers
