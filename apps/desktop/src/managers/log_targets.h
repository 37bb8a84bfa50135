#pragma once
// Log targets that more than one file here writes under, each defined once. The capture helpers came from the audio
// service and kept its target.
// A module written by one file keeps its target in that file.

#include <string_view>

namespace velloran::managers {

inline constexpr std::string_view kAudioStorageLogTarget = "managers::audio_storage";
inline constexpr std::string_view kAudioServiceHelpersLogTarget = "core::audio_service::helpers";

}  // namespace velloran::managers
