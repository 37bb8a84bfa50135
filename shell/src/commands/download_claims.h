#pragma once
// The model files being downloaded in this process. Two tasks on one target would write the
// same temporary file, so a target is claimed for the whole download.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace velloran::commands {

class DownloadClaims : public std::enable_shared_from_this<DownloadClaims> {
 public:
  // Held while the target is being worked on; releases it when it goes.
  class Claim {
   public:
    Claim(Claim&&) noexcept = default;
    Claim& operator=(Claim&&) noexcept = default;
    ~Claim();

   private:
    friend class DownloadClaims;
    Claim(std::shared_ptr<DownloadClaims> owner, std::filesystem::path target)
        : owner_(std::move(owner)), target_(std::move(target)) {}
    std::shared_ptr<DownloadClaims> owner_;
    std::filesystem::path target_;
  };

  // None when the target is claimed already.
  std::optional<Claim> claim(const std::filesystem::path& target);

 private:
  std::mutex mutex_;
  std::set<std::filesystem::path> targets_;
};

}  // namespace velloran::commands
