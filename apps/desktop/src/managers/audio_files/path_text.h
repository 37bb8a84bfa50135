#pragma once

#include <filesystem>
#include <string>

namespace velloran::managers::audio_files {

// A path for log lines and messages: bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace velloran::managers::audio_files
