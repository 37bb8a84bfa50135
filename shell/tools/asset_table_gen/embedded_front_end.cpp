#include "embedded_front_end.h"

#include <fmt/format.h>

#include "brotli_stream.h"
#include "mime_type.h"
#include "page_shell.h"
#include "script_hash.h"

namespace velloran::asset_table_gen {

bool is_page_shell(std::string_view key) { return key.ends_with(".html"); }

Expected<EmbeddedFrontEnd, std::string> embed_front_end(const FrontEndFolder& folder,
                                                             std::string_view nonce_placeholder) {
  EmbeddedFrontEnd front_end;
  for (const auto& file : folder.files) {
    EmbeddedAsset asset{file.key, std::string(mime_type_for(file.key)), file.bytes, {}};
    if (is_page_shell(file.key)) {
      auto shell = mark_page_shell(file.bytes, nonce_placeholder);
      if (!shell) {
        return std::unexpected(fmt::format("{}: {}", file.key, shell.error()));
      }
      asset.bytes = std::move(shell->html);
      auto& hashes = front_end.page_script_hashes[file.key];
      for (const auto& script : shell->inline_scripts) {
        hashes.push_back(script_hash_source(script));
      }
    } else if (file.key.ends_with(".js")) {
      front_end.global_script_hashes.push_back(script_hash_source(file.bytes));
    }
    auto brotli = brotli_compress(asset.bytes);
    if (!brotli) {
      return std::unexpected(fmt::format("{}: {}", file.key, brotli.error()));
    }
    asset.brotli = std::move(*brotli);
    front_end.assets.push_back(std::move(asset));
  }
  return front_end;
}

}  // namespace velloran::asset_table_gen
