#pragma once
// The support e-mail draft that names an exported archive, and showing the archive in the file
// manager. Nothing is sent by the program: the user attaches the archive by hand.

#include <chrono>
#include <string>
#include <string_view>

#include "logging/log_files.h"
#include "os/launcher.h"
#include "support/clock.h"

namespace velloran::logging {

inline constexpr std::string_view kSupportSubject = "Velloran Diagnostics Report";

std::string support_message_body(std::string_view archive_path, std::chrono::system_clock::time_point generated);
std::string support_mailto(std::string_view recipient, std::string_view subject, std::string_view body);

struct SupportMessageContext {
  AppDataDirFn app_data_dir;
  const support::Clock& clock;
  os::Launcher& launcher;
  std::string recipient;
};

// Hands the draft to the desktop's mail handler; the generic opener is the fall-back when the
// handler cannot be started or ends at once with a failure. A handler still running after a
// short watch has taken the draft: it is not waited for.
TextResult<void> prepare_diagnostics_email(std::string_view path, const SupportMessageContext& context);

// Opens the folder that holds the exported archive, not waiting for the file manager.
TextResult<void> open_exported_diagnostics_folder(std::string_view path, const AppDataDirFn& app_data_dir,
                                                  os::Launcher& launcher);

}  // namespace velloran::logging
