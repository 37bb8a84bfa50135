#pragma once
// Stand-in for the toast notification the coordinator calls. It keeps the interface the
// coordinator relies on; what it does on the desktop comes in through a function, so tests
// script it and the real integration replaces this file.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "support/guarded.h"

namespace velloran::services {

// --- Toast notifications ---

using NotificationPresenter = std::function<std::expected<void, std::string>(std::string_view title, std::string_view body)>;

// Shows a toast; the default presenter only logs it under "notifications".
std::expected<void, std::string> show_notification(std::string_view title, std::string_view body);
// Replaces the presenter for the whole process; an empty one brings the default back.
void set_notification_presenter(NotificationPresenter presenter);

}  // namespace velloran::services
