#pragma once
// "asset-manifest.json": what a test server needs to serve the front end as the program does:
// every key with its MIME type and, per page shell, the policy it is served under and the shell
// as served (inline styles marked), both still holding the nonce placeholder.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_front_end.h"

namespace velloran::asset_table_gen {

// The policy of one page from the hashes the framework admits for it.
using PagePolicy = std::function<std::string(const std::vector<std::string>& script_hashes)>;

std::string asset_manifest_text(const EmbeddedFrontEnd& front_end, std::string_view nonce_placeholder,
                                const PagePolicy& page_policy);

// The global hashes followed by the page's own, as the framework looks them up.
std::vector<std::string> page_hashes(const EmbeddedFrontEnd& front_end, const std::string& page_key);

}  // namespace velloran::asset_table_gen
