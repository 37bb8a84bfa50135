#include "asset_manifest.h"

#include <nlohmann/json.hpp>

namespace velloran::asset_table_gen {

std::vector<std::string> page_hashes(const EmbeddedFrontEnd& front_end, const std::string& page_key) {
  auto hashes = front_end.global_script_hashes;
  if (const auto page = front_end.page_script_hashes.find(page_key); page != front_end.page_script_hashes.end()) {
    hashes.insert(hashes.end(), page->second.begin(), page->second.end());
  }
  return hashes;
}

std::string asset_manifest_text(const EmbeddedFrontEnd& front_end, std::string_view nonce_placeholder,
                                const PagePolicy& page_policy) {
  nlohmann::ordered_json assets = nlohmann::ordered_json::array();
  nlohmann::ordered_json pages = nlohmann::ordered_json::object();
  for (const auto& asset : front_end.assets) {
    assets.push_back({{"key", asset.key}, {"mime_type", asset.mime_type}});
    if (is_page_shell(asset.key)) {
      pages[asset.key] = {{"policy", page_policy(page_hashes(front_end, asset.key))}, {"html", asset.bytes}};
    }
  }
  const nlohmann::ordered_json manifest{
      {"style_nonce_placeholder", nonce_placeholder}, {"assets", assets}, {"pages", pages}};
  return manifest.dump(2) + "\n";
}

}  // namespace velloran::asset_table_gen
