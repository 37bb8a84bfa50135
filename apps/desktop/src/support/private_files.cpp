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

// The iterator never descends through a link to a folder.
Expected<void, std::string> for_each_below(const fs::path& folder, const std::function<void(const fs::path&)>& visit) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) visit(it->path());
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  return {};
}

bool is_own_file(std::string_view name, const OwnEntries& own) {
  return std::ranges::find(own.files, name) != own.files.end() ||
         std::ranges::any_of(own.file_prefixes, [&](std::string_view prefix) { return name.starts_with(prefix); });
}

}  // namespace

void restrict_new_files() { ::umask(077); }

Expected<std::size_t, std::string> tighten_private_tree(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0;
  std::size_t changed = tighten(folder, ec) ? 1 : 0;
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  auto walked = for_each_below(folder, [&](const fs::path& path) {
    std::error_code entry_error;
    if (tighten(path, entry_error)) ++changed;
  });
  if (!walked) return forward_error(walked);
  return changed;
}

Expected<void, std::string> for_each_own_entry(const fs::path& folder, const OwnEntries& own,
                                               const std::function<void(const fs::path&)>& visit) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return {};
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (std::ranges::find(own.folders, name) != own.folders.end()) {
      visit(it->path());
      // A link in the place of one of our folders leads to what is not ours.
      std::error_code entry_error;
      if (!fs::is_directory(fs::symlink_status(it->path(), entry_error))) continue;
      if (auto below = for_each_below(it->path(), visit); !below) return below;
    } else if (is_own_file(name, own)) {
      visit(it->path());
    }
  }
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  return {};
}

Expected<std::size_t, std::string> tighten_own_entries(const fs::path& folder, bool folder_is_own,
                                                            const OwnEntries& own) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0;
  std::size_t changed = folder_is_own && tighten(folder, ec) ? 1 : 0;
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  // tighten() leaves links and special files alone.
  auto walked = for_each_own_entry(folder, own, [&](const fs::path& path) {
    std::error_code entry_error;
    if (tighten(path, entry_error)) ++changed;
  });
  if (!walked) return forward_error(walked);
  return changed;
}

}  // namespace velloran::support
