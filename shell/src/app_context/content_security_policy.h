#pragma once
// The pages' security policy before the framework adds each page's script hashes and style
// nonce. The asset generator reads it too, so the test server's pages run under the same one.
// The pages embed nothing: no frame, plugin object or base address, whatever default-src allows.

#include <string_view>

namespace velloran::app_context {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; frame-src 'none'; object-src 'none'; base-uri 'none'; script-src 'self' 'unsafe-inline'";

}  // namespace velloran::app_context
