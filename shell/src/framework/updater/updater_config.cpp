#include "framework/updater/updater_config.h"

namespace velloran::framework::updater {

UpdaterConfig updater_config_from_build_settings() {
  return UpdaterConfig{.active = true, .endpoints = {VELLORAN_UPDATE_ENDPOINT}, .pubkey = VELLORAN_UPDATE_PUBKEY};
}

Expected<MinisignPublicKey, std::string> validate_updater_config(const UpdaterConfig& config) {
  if (!config.active) return std::unexpected("the updater is not active");
  if (config.endpoints.empty() || config.endpoints.front().empty()) {
    return std::unexpected("no update endpoint is configured");
  }
  for (const auto& endpoint : config.endpoints) {
    if (!endpoint.starts_with("https://")) return std::unexpected("the update endpoint must use https: " + endpoint);
  }
  if (config.pubkey.empty()) return std::unexpected("no update public key is configured");
  auto key = decode_minisign_public_key(config.pubkey);
  if (!key) return std::unexpected("the update public key is invalid: " + key.error());
  return key;
}

}  // namespace velloran::framework::updater
