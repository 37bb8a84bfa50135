#pragma once
// Replacing a file's whole content so that readers, and a crash at any moment, see either the
// old bytes or the new ones: the bytes go to a temporary file beside the target, are flushed
// to the disk, and the temporary file is renamed over the target.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velloran::os {

// Errors are the system's text with its code, "Permission denied (os error 13)".
std::expected<void, std::string> replace_file_contents(const std::filesystem::path& target, std::string_view bytes);

// The two halves of the replacement. A target that is a link is replaced where it points.
std::expected<std::filesystem::path, std::string> write_synced_temporary(const std::filesystem::path& target,
                                                                         std::string_view bytes);
std::expected<void, std::string> commit_temporary(const std::filesystem::path& temporary,
                                                  const std::filesystem::path& target);

}  // namespace velloran::os
