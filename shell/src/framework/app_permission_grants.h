#pragma once
// The plug-in commands the application's four windows may call.

#include "framework/permission_grants.h"

namespace velloran::framework {

PermissionGrants app_permission_grants();

}  // namespace velloran::framework
