#include "framework/permission_grants.h"

namespace velloran::framework {

void PermissionGrants::allow(std::initializer_list<std::string_view> commands,
                             std::initializer_list<std::string_view> windows) {
  for (auto command : commands) allow(command, windows);
}

void PermissionGrants::allow(std::string_view command, std::initializer_list<std::string_view> windows) {
  auto& labels = grants_[std::string(command)];
  for (auto label : windows) labels.emplace(label);
}

bool PermissionGrants::allows(std::string_view command, std::string_view window_label) const {
  auto found = grants_.find(command);
  return found != grants_.end() && found->second.contains(window_label);
}

}  // namespace velloran::framework
