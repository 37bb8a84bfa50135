#pragma once
// What the application's scheme answers for a page address: the asset's bytes with the
// security policy of that response. The policy is the configured one with the script hashes
// added to script-src and a nonce, fresh per response, admitting the page's inline style
// elements; the nonce replaces the placeholder in HTML.

#include <span>
#include <string>
#include <string_view>

#include "framework/app_context.h"

namespace velloran::framework {

inline constexpr std::string_view kStyleNoncePlaceholder = "__VELLORAN_STYLE_NONCE__";

struct PageResponse {
  int status = 200;
  std::string mime_type;
  std::string body;
  std::string content_security_policy;
};

std::string content_security_policy(std::string_view configured, std::span<const std::string_view> script_hashes,
                                    std::string_view style_nonce);

// 16 random bytes in base64.
std::string fresh_style_nonce();

PageResponse serve_page(const AppContext& context, std::string_view path_and_query, std::string_view style_nonce);

}  // namespace velloran::framework
