#pragma once
// What the password and group databases (through NSS, so directory services count) say about
// a user and a group.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace velloran::os::linux_os {

struct UserEntry {
  std::string name;
  std::filesystem::path home;
  gid_t group = 0;
};

std::optional<UserEntry> user_entry(uid_t uid);

// Whether the group lets nobody but this user in: no other account has it as its primary group
// and the group database lists no other member (the user's private group, as Debian makes one).
bool group_is_users_alone(gid_t group, uid_t user);

}  // namespace velloran::os::linux_os
