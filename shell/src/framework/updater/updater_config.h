#pragma once
// How the updater reaches the update service and which key update packages are signed with.

#include <expected>
#include <string>

#include "framework/updater/minisign.h"

namespace velloran::framework::updater {

struct UpdaterConfig {
  // An https address; "{{target}}", "{{arch}}" and "{{current_version}}" are filled per check.
  std::string endpoint;
  // The minisign public-key file, base64-encoded as one line.
  std::string pubkey;
};

// The VELLORAN_UPDATE_ENDPOINT and VELLORAN_UPDATE_PUBKEY build settings.
UpdaterConfig updater_config_from_build_settings();

// The key, once the configuration is usable: both values set, the endpoint https.
std::expected<MinisignPublicKey, std::string> validate_updater_config(const UpdaterConfig& config);

}  // namespace velloran::framework::updater
