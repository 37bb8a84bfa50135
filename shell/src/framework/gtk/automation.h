#pragma once
// Letting a WebDriver drive the pages: only builds made for it (VELLORAN_AUTOMATION), and only
// when started with --automation. Then every page view is created for the driver and the
// driver's sessions may open blank windows of their own.

#include <string>
#include <vector>

#include "framework/app_context.h"

using WebKitWebContext = struct _WebKitWebContext;

namespace velloran::framework::gtk {

inline constexpr std::string_view kAutomationFlag = "--automation";

bool automation_requested(const std::vector<std::string>& arguments);

// Allows automation on the context and answers the driver's sessions.
void enable_automation(WebKitWebContext* context, const SemanticVersion& version);

}  // namespace velloran::framework::gtk
