#pragma once
// A script's hash source as a security policy writes it: "'sha256-" + base64 + "'".

#include <string>
#include <string_view>

namespace velloran::asset_table_gen {

std::string script_hash_source(std::string_view script);

}  // namespace velloran::asset_table_gen
