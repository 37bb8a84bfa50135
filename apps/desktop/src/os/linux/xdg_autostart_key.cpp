#include "os/linux/xdg_autostart_key.h"

#include <cerrno>
#include <unistd.h>

#include "os/atomic_file.h"
#include "os/linux/desktop_entry.h"
#include "support/io_error.h"
#include "support/utf16.h"
#include "support/whole_file.h"

namespace velloran::os::linux_os {

namespace {

// An entry is a few lines; anything larger is not ours.
constexpr std::uint64_t kMaxEntryBytes = 64 * 1024;

RegistryFailure os_failure(RegistryError kind, int code) { return {kind, IoError::from_errno(code).message()}; }

RegistryFailure io_failure(const IoError& error) {
  return {error.kind() == IoErrorKind::NotFound ? RegistryError::NotFound : RegistryError::Other, error.message()};
}

// A value name becomes a file name in the folder, so it may not lead out of it.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

Expected<std::filesystem::path, RegistryFailure> XdgAutostartKey::entry_path(std::string_view name,
                                                                                   RegistryRights needed) const {
  if (!allows(rights_, needed)) return std::unexpected(os_failure(RegistryError::AccessDenied, EACCES));
  if (!is_plain_name(name)) return std::unexpected(os_failure(RegistryError::Other, EINVAL));
  return folder_ / (std::string(name) + ".desktop");
}

Expected<RegistryString, RegistryFailure> XdgAutostartKey::query_string(std::string_view name) const {
  auto path = entry_path(name, RegistryRights::Query);
  if (!path) return forward_error(path);
  return read_entry(*path);
}

Expected<RegistryString, RegistryFailure> XdgAutostartKey::read_entry(const std::filesystem::path& path) {
  auto text = support::read_whole_text_file(path, kMaxEntryBytes, support::Links::Follow);
  if (!text) {
    // A folder that is not there yet holds no values.
    if (text.error().os_code() == ENOTDIR) return std::unexpected(os_failure(RegistryError::NotFound, ENOENT));
    return std::unexpected(io_failure(text.error()));
  }
  auto entry = read_autostart_entry(*text);
  switch (entry.kind) {
    case AutostartEntry::Kind::Disabled: return std::unexpected(os_failure(RegistryError::NotFound, ENOENT));
    case AutostartEntry::Kind::NotAnEntry: return std::unexpected(os_failure(RegistryError::WrongType, ENOEXEC));
    case AutostartEntry::Kind::Command: break;
  }
  return RegistryString{RegistryStringKind::String, support::utf8_to_utf16_lossy(entry.command)};
}

Expected<std::uint32_t, RegistryFailure> XdgAutostartKey::query_number(std::string_view name) const {
  auto entry = query_string(name);
  if (!entry) return forward_error(entry);
  return std::unexpected(os_failure(RegistryError::WrongType, ENOEXEC));
}

Expected<void, RegistryFailure> XdgAutostartKey::set_string(std::string_view name, std::u16string_view data) {
  auto path = entry_path(name, RegistryRights::SetValue);
  if (!path) return forward_error(path);
  auto written = replace_file_contents_creating_folder(
      *path, autostart_entry_text(support::utf16_to_utf8_lossy(data)), support::Links::Follow);
  if (!written) return std::unexpected(RegistryFailure{RegistryError::Other, written.error()});
  return {};
}

Expected<void, RegistryFailure> XdgAutostartKey::delete_value(std::string_view name) {
  auto path = entry_path(name, RegistryRights::SetValue);
  if (!path) return forward_error(path);
  // An entry the desktop disabled is no value: it stays as the desktop left it.
  if (auto present = read_entry(*path); !present && present.error().kind == RegistryError::NotFound)
    return forward_error(present);
  if (::unlink(path->c_str()) != 0) {
    int code = errno;
    return std::unexpected(os_failure(code == ENOENT ? RegistryError::NotFound : RegistryError::Other, code));
  }
  return {};
}

}  // namespace velloran::os::linux_os
