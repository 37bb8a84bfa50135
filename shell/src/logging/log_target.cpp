#include "logging/log_target.h"

#include <ostream>

#include "support/expected.h"

namespace velloran::logging {

std::shared_ptr<LogFileSink> choose_log_target(const LogFiles& files, std::ostream& error_output) {
  auto opened = [&]() -> TextResult<std::shared_ptr<LogFileSink>> {
    auto dir = files.logs_dir();
    if (!dir) return forward_error(dir);
    auto stem = files.log_file_name();
    if (!stem) return forward_error(stem);
    return LogFileSink::open(*dir, *stem);
  }();
  if (opened) return *opened;
  error_output << "Failed to configure log file target: " << opened.error() << '\n';
  return LogFileSink::standard_output();
}

void install_log_target(std::shared_ptr<LogFileSink> sink) {
  log::clear_sinks();
  log::add_sink(std::move(sink));
  log::set_max_level(log::Level::Trace);
}

}  // namespace velloran::logging
