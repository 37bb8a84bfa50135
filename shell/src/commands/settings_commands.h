#pragma once
// Reading and changing the settings record from the pages; every change goes through the
// coordinator, which checks, stores, saves and applies it.

#include <string>

#include "commands/command_services.h"
#include "coordinator/coordinator_state.h"
#include "framework/app_handle.h"
#include "framework/json.h"
#include "framework/responder.h"
#include "settings/app_settings.h"

namespace velloran::commands {

framework::Answer get_settings(shell::coordinator::CoordinatorState& coordinator);
framework::Answer save_settings(shell::coordinator::CoordinatorState& coordinator, framework::App& app,
                                settings::AppSettings record);
framework::Answer update_setting(shell::coordinator::CoordinatorState& coordinator, framework::App& app, const std::string& key,
                                 const framework::Json& value, const StartupEntry& startup_entry);
framework::Answer set_autopaste(shell::coordinator::CoordinatorState& coordinator, bool value);

// The record as the pages see it.
framework::Json settings_payload(const settings::AppSettings& record);

}  // namespace velloran::commands
