#pragma once
// The recognition switches read from the environment.

#include <optional>
#include <string_view>

#include "os/environment.h"

namespace velloran::core::whisper {

inline constexpr std::string_view kForceCpuVariable = "MARVOLEN_FORCE_CPU";
inline constexpr std::string_view kSimulateGpuFailVariable = "MARVOLEN_SIMULATE_GPU_FAIL";
inline constexpr std::string_view kNoTimestampsVariable = "MARVOLEN_NO_TIMESTAMPS";
inline constexpr std::string_view kFlashAttnVariable = "MARVOLEN_METAL_FLASH_ATTN";

// Nothing when unset or not valid Unicode; true for "1", "yes" or "true" (trimmed, any case).
std::optional<bool> parse_env_flag(const os::Environment& environment, std::string_view name);
// The variable wins over the setting when it is set.
bool env_flag_no_timestamps(const os::Environment& environment, bool setting);
bool env_flag_metal_flash_attn(const os::Environment& environment, bool setting);
// Unset counts as false.
bool env_flag_enabled(const os::Environment& environment, std::string_view name);

}  // namespace velloran::core::whisper
