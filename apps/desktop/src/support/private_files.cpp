#include "support/private_files.h"

#include <sys/stat.h>

#include <system_error>

namespace velloran::support {

namespace fs = std::filesystem;

namespace {

constexpr auto kOthersBits = fs::perms::group_all | fs::perms::others_all;

// True when the entry was changed; links and special files are skipped.
bool tighten(const fs::path& path, std::error_code& ec) {
  const auto status = fs::symlink_status(path, ec);
  if (ec) return false;
  if (!fs::is_directory(status) && !fs::is_regular_file(status)) return false;
  if ((status.permissions() & kOthersBits) == fs::perms::none) return false;
  fs::permissions(path, kOthersBits, fs::perm_options::remove, ec);
  return !ec;
}

}  // namespace

void restrict_new_files() { ::umask(077); }

std::expected<std::size_t, std::string> tighten_private_tree(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0;
  std::size_t changed = tighten(folder, ec) ? 1 : 0;
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  // The iterator never descends through a link to a folder.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_error;
    if (tighten(it->path(), entry_error)) ++changed;
  }
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  return changed;
}

}  // namespace velloran::support
