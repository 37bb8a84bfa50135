#pragma once
// The policy a page is served under: the base policy with the page's script hashes added to
// its script sources and the style nonce as the only inline style source.
#include <string>
#include <string_view>
#include <vector>

namespace velloran::asset_table_gen {

inline constexpr std::string_view kStyleNoncePlaceholder = "__VELLORAN_STYLE_NONCE__";

std::string page_policy(std::string_view base, const std::vector<std::string>& script_hashes, std::string_view nonce);

}  // namespace velloran::asset_table_gen
