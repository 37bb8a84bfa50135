#pragma once
// One Brotli stream per asset, at the strongest setting: the table is built once and read at
// every start, so compression time does not matter.

#include <expected>
#include <string>
#include <string_view>

namespace velloran::asset_table_gen {

inline constexpr int kBrotliQuality = 11;

std::expected<std::string, std::string> brotli_compress(std::string_view bytes);

}  // namespace velloran::asset_table_gen
