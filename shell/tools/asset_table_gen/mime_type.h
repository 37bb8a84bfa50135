#pragma once
// The MIME type a key is served with, from its extension.

#include <string_view>

namespace velloran::asset_table_gen {

// Unknown extensions are served as opaque bytes, which the engine never runs or styles with.
std::string_view mime_type_for(std::string_view key);

}  // namespace velloran::asset_table_gen
