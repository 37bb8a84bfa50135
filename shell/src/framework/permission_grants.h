#pragma once
// Which plug-in commands ("plugin:<name>|<command>") a window's page may call. Built once with
// the application; nothing widens it at run time. Program commands are not gated here.

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace velloran::fixtures {
struct PermissionGrantsAccess;
}  // namespace velloran::fixtures

namespace velloran::framework {

class PermissionGrants {
 public:
  // Grants nothing.
  PermissionGrants() = default;

  // Allows each command for exactly these window labels (no wildcards).
  void allow(std::initializer_list<std::string_view> commands, std::initializer_list<std::string_view> windows);
  void allow(std::string_view command, std::initializer_list<std::string_view> windows);

  bool allows(std::string_view command, std::string_view window_label) const;

 private:
  // Counts the granted commands.
  friend struct fixtures::PermissionGrantsAccess;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> grants_;
};

}  // namespace velloran::framework
