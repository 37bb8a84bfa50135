#pragma once
// Choosing and installing the one log target of the process at start.

#include <iosfwd>
#include <memory>

#include "logging/log_file_sink.h"
#include "logging/log_files.h"

namespace velloran::logging {

// The day's file in the logs folder; when it cannot be set up, "Failed to configure log file
// target: ..." goes to error_output and standard output is the target. The file is chosen once:
// a process that runs past midnight goes on writing to the file of the day it started.
std::shared_ptr<LogFileSink> choose_log_target(const LogFiles& files, std::ostream& error_output);

// Makes the sink the only target of the logging facade, with every level let through.
void install_log_target(std::shared_ptr<LogFileSink> sink);

}  // namespace velloran::logging
