#pragma once
// Turning paths, bytes and system errors into the texts that commands hand back and logs show.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "support/utf8.h"

namespace velloran::logging {

using support::lossy_utf8;

// A path as text; parts that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The system's description with "(os error N)".
std::string os_error_text(const std::error_code& error);
std::string os_error_text(int errno_value);

}  // namespace velloran::logging
