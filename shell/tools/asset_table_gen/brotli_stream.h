#pragma once
// One Brotli stream per asset, at the strongest setting: the table is built once and read at
// every start, so compression time does not matter.

#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::asset_table_gen {

inline constexpr int kBrotliQuality = 11;

Expected<std::string, std::string> brotli_compress(std::string_view bytes);

}  // namespace velloran::asset_table_gen
