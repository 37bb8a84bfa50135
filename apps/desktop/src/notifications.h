#pragma once
// The one way the core shows a native toast: under the program's own identifier, and when the
// system refuses that, once more under an identifier every system can show.

#include <memory>
#include <string>
#include <string_view>

#include "os/toast_notifier.h"
#include "support/expected.h"

namespace velloran::notifications {

inline constexpr std::string_view kPrimaryAppId = "com.marvolen.app";
inline constexpr std::string_view kFallbackAppId =
    "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";

// A failure never stops the caller's own work; the answer says why nothing was shown.
Expected<void, std::string> show_notification(std::string_view title, std::string_view message);
Expected<void, std::string> show_notification_forward(std::string_view title, std::string_view message);

// For a toast nobody can answer when it fails (often the user's only word that a dictation or a
// history was lost): the failure goes to the log, and the caller's work goes on.
void show_notification_or_log(std::string_view title, std::string_view message);

// The process-wide notifier, set at start; without one every attempt fails.
void set_toast_notifier(std::shared_ptr<os::ToastNotifier> notifier);

}  // namespace velloran::notifications
