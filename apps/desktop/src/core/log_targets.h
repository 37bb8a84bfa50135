#pragma once
// Log targets that more than one file of the core writes under, each defined once.
// A module written by one file keeps its target in that file.

#include <string_view>

namespace velloran::core {

inline constexpr std::string_view kCoordinatorLogTarget = "core::coordinator";
inline constexpr std::string_view kAudioServiceLogTarget = "core::audio_service";

}  // namespace velloran::core
