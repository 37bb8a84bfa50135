#pragma once
// Whether a file or folder found on disk may be used, or may have been planted there by
// someone else.

#include <filesystem>
#include <optional>
#include <string>

namespace velloran::os {

class FileTrust {
 public:
  virtual ~FileTrust() = default;
  // Why the file cannot be trusted; none when it can.
  virtual std::optional<std::string> untrusted_file_reason(const std::filesystem::path& path) const = 0;
  // The same for a folder.
  virtual std::optional<std::string> untrusted_folder_reason(const std::filesystem::path& folder) const = 0;
  // Why an entry of the data folder (a link not followed) may be another user's; none when it is
  // the user's, or not there.
  virtual std::optional<std::string> other_users_entry_reason(const std::filesystem::path& path) const = 0;
};

}  // namespace velloran::os
