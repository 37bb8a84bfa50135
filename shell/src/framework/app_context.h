#pragma once
// The read-only record the application is built with: who it is, the windows declared from the
// start, the pages' security policy, the updater's settings, the embedded pages and the grants.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/asset_table.h"
#include "framework/image.h"
#include "framework/permission_grants.h"
#include "framework/updater/updater_config.h"
#include "framework/window_options.h"

namespace velloran::framework {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string to_string() const;
  bool operator==(const SemanticVersion&) const = default;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string description;
  std::string package_name;
  std::string authors;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  // Created, in this order, when the loop is ready and before setup runs.
  std::vector<WindowOptions> windows;
  // Extended per response with the script hashes and a fresh style nonce.
  std::string content_security_policy;
  updater::UpdaterConfig updater;
  bool global_script_interface = false;
  // Where the embedded pages were built, relative to the shell's folder.
  std::string frontend_dist;
  // The packaging icons, relative to the shell's folder; the first image of the .ico is also
  // the default window icon.
  std::vector<std::string> icons;
};

struct AppContext {
  AppConfig config;
  AssetTable assets;
  Image default_window_icon;
  PackageInfo package_info;
  PermissionGrants grants;
};

}  // namespace velloran::framework
