#include "os/sim/sim_file_trust.h"

namespace velloran::os::sim {

std::optional<std::string> SimFileTrust::untrusted_file_reason(const std::filesystem::path& path) const {
  return reason_for(path);
}

std::optional<std::string> SimFileTrust::untrusted_folder_reason(const std::filesystem::path& folder) const {
  return reason_for(folder);
}

std::optional<std::string> SimFileTrust::other_users_entry_reason(const std::filesystem::path& path) const {
  return reason_for(path);
}

void SimFileTrust::refuse(std::filesystem::path path, std::string reason) {
  std::lock_guard lock(mutex_);
  refused_.insert_or_assign(std::move(path), std::move(reason));
}

std::optional<std::string> SimFileTrust::reason_for(const std::filesystem::path& path) const {
  std::lock_guard lock(mutex_);
  auto found = refused_.find(path);
  if (found == refused_.end()) return std::nullopt;
  return found->second;
}

}  // namespace velloran::os::sim
