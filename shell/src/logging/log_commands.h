#pragma once
// The bodies of the commands get_log_file_path and open_log_directory.

#include <string>

#include "logging/log_files.h"
#include "os/launcher.h"

namespace velloran::logging {

// Today's file as text, whether or not it exists.
TextResult<std::string> get_log_file_path(const LogFiles& files);

// Opens the logs folder (created again when it was deleted) in the file manager, not waiting.
TextResult<void> open_log_directory(const LogFiles& files, os::Launcher& launcher);

}  // namespace velloran::logging
