#include "logging/log_commands.h"

#include "logging/display_text.h"
#include "support/expected.h"

namespace velloran::logging {

TextResult<std::string> get_log_file_path(const LogFiles& files) {
  auto path = files.daily_log_path();
  if (!path) return forward_error(path);
  return path_text(*path);
}

TextResult<void> open_log_directory(const LogFiles& files, os::Launcher& launcher) {
  auto dir = files.logs_dir();
  if (!dir) return forward_error(dir);
  return launcher.open_path(*dir);
}

}  // namespace velloran::logging
