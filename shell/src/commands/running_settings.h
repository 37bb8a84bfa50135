#pragma once
// The settings in force, for the bodies that work beside the coordinator rather than through it.

#include <optional>

#include "framework/app.h"
#include "settings/app_settings.h"

namespace velloran::commands {

// A copy of the coordinator's record, taken under its lock, while the application manages one;
// none before the coordinator exists or when its lock cannot be had.
std::optional<settings::AppSettings> running_settings(const framework::App& app);

}  // namespace velloran::commands
