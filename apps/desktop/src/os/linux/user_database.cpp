#include "os/linux/user_database.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace velloran::os::linux_os {
namespace {

// Grown while the C library says the record does not fit.
template <typename Lookup>
bool with_buffer(long size_name, Lookup&& lookup) {
  long hint = ::sysconf(size_name);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  for (int grown = 0; grown < 8; ++grown, buffer.resize(buffer.size() * 2)) {
    const int error = lookup(buffer);
    if (error != ERANGE) return error == 0;
  }
  return false;
}

// Every account's primary group but the user's own is another user's way into the group. The
// database's enumeration has one cursor per process, hence the lock.
bool another_account_has_primary_group(gid_t group, uid_t user) {
  static std::mutex enumeration;
  std::lock_guard lock(enumeration);
  ::setpwent();
  bool found = false;
  std::vector<char> buffer(16384);
  passwd entry {};
  for (passwd* next = nullptr;;) {
    const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &next);
    if (error == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || !next) break;
    if (next->pw_gid == group && next->pw_uid != user) {
      found = true;
      break;
    }
  }
  ::endpwent();
  return found;
}

}  // namespace

std::optional<UserEntry> user_entry(uid_t uid) {
  std::optional<UserEntry> result;
  with_buffer(_SC_GETPW_R_SIZE_MAX, [&](std::vector<char>& buffer) {
    passwd entry {};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == 0 && found)
      result = UserEntry{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : "", found->pw_gid};
    return error;
  });
  return result;
}

bool group_is_users_alone(gid_t group, uid_t user) {
  const auto account = user_entry(user);
  bool other_member = false;
  const bool read = with_buffer(_SC_GETGR_R_SIZE_MAX, [&](std::vector<char>& buffer) {
    ::group entry {};
    ::group* found = nullptr;
    const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
    if (error == 0 && found && found->gr_mem)
      for (char** member = found->gr_mem; *member; ++member)
        if (!account || account->name != *member) other_member = true;
    return error;
  });
  return read && !other_member && !another_account_has_primary_group(group, user);
}

}  // namespace velloran::os::linux_os
