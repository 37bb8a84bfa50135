#include "commands/download_claims.h"

namespace velloran::commands {

DownloadClaims::Claim::~Claim() {
  if (!owner_) return;  // moved from
  std::lock_guard lock(owner_->mutex_);
  owner_->targets_.erase(target_);
}

std::optional<DownloadClaims::Claim> DownloadClaims::claim(const std::filesystem::path& target) {
  {
    std::lock_guard lock(mutex_);
    if (!targets_.insert(target).second) return std::nullopt;
  }
  return Claim(shared_from_this(), target);
}

}  // namespace velloran::commands
