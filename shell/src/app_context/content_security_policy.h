#pragma once
// The pages' security policy before the framework adds each page's script hashes and style
// nonce. The asset generator reads it too, so the test server's pages run under the same one.

#include <string_view>

namespace velloran::app_context {

inline constexpr std::string_view kContentSecurityPolicy = "default-src 'self'; script-src 'self' 'unsafe-inline'";

}  // namespace velloran::app_context
