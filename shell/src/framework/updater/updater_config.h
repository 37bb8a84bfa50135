#pragma once
// How the updater reaches the update service and which key update packages are signed with; the
// application context carries it.

#include <string>
#include <vector>

#include "framework/updater/minisign.h"
#include "support/expected.h"

namespace velloran::framework::updater {

struct UpdaterConfig {
  bool active = false;
  // https addresses; "{{target}}", "{{arch}}" and "{{current_version}}" are filled per check.
  std::vector<std::string> endpoints;
  // The minisign public-key file, base64-encoded as one line.
  std::string pubkey;
};

// Active, with the VELLORAN_UPDATE_ENDPOINT and VELLORAN_UPDATE_PUBKEY build settings.
UpdaterConfig updater_config_from_build_settings();

// The key, once the configuration is usable: active, an endpoint, every endpoint https, a key.
Expected<MinisignPublicKey, std::string> validate_updater_config(const UpdaterConfig& config);

}  // namespace velloran::framework::updater
