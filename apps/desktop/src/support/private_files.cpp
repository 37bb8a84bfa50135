#include "support/private_files.h"

#include <sys/stat.h>

#include <algorithm>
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

Expected<std::size_t, std::string> tighten_private_tree(const fs::path& folder) {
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

namespace {

bool is_own_file(std::string_view name, const OwnEntries& own) {
  return std::ranges::find(own.files, name) != own.files.end() ||
         std::ranges::any_of(own.file_prefixes, [&](std::string_view prefix) { return name.starts_with(prefix); });
}

}  // namespace

Expected<std::size_t, std::string> tighten_own_entries(const fs::path& folder, bool folder_is_own,
                                                            const OwnEntries& own) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0;
  std::size_t changed = folder_is_own && tighten(folder, ec) ? 1 : 0;
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    std::error_code entry_error;
    if (std::ranges::find(own.folders, name) != own.folders.end()) {
      // A link in the place of one of our folders leads to what is not ours.
      if (!fs::is_directory(fs::symlink_status(it->path(), entry_error))) continue;
      auto below = tighten_private_tree(it->path());
      if (!below) return forward_error(below);
      changed += *below;
    } else if (is_own_file(name, own) && fs::is_regular_file(fs::symlink_status(it->path(), entry_error))) {
      if (tighten(it->path(), entry_error)) ++changed;
    }
  }
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  return changed;
}

}  // namespace velloran::support
