#include "page_policy.h"

namespace velloran::asset_table_gen {

std::string page_policy(std::string_view base, const std::vector<std::string>& script_hashes, std::string_view nonce) {
  std::string out(base);
  for (const auto& hash : script_hashes) {
    out += " " + hash;
  }
  out += "; style-src 'self' 'nonce-" + std::string(nonce) + "'";
  return out;
}

}  // namespace velloran::asset_table_gen
