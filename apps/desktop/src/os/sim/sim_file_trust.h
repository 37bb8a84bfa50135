#pragma once
// A scripted file trust: every file and folder may be used except those a test refuses.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "os/file_trust.h"

namespace velloran::os::sim {

class SimFileTrust final : public FileTrust {
 public:
  std::optional<std::string> untrusted_file_reason(const std::filesystem::path& path) const override;
  std::optional<std::string> untrusted_folder_reason(const std::filesystem::path& folder) const override;
  std::optional<std::string> other_users_entry_reason(const std::filesystem::path& path) const override;

  // From now on the file or folder at this path is refused for this reason.
  void refuse(std::filesystem::path path, std::string reason);

 private:
  std::optional<std::string> reason_for(const std::filesystem::path& path) const;

  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::string> refused_;
};

}  // namespace velloran::os::sim
