#pragma once
// The front end as it goes into the program: per key its MIME type and Brotli stream, the hash
// of every script asset, and per page shell the hashes of its inline scripts.

#include <map>
#include <string>
#include <vector>

#include "front_end_folder.h"
#include "support/expected.h"

namespace velloran::asset_table_gen {

struct EmbeddedAsset {
  std::string key;
  std::string mime_type;
  std::string bytes;   // as served: a page shell already carries the nonce placeholder
  std::string brotli;  // the served bytes compressed
};

struct EmbeddedFrontEnd {
  std::vector<EmbeddedAsset> assets;  // ordered by key
  std::vector<std::string> global_script_hashes;
  std::map<std::string, std::vector<std::string>> page_script_hashes;  // one list per ".html" key
};

Expected<EmbeddedFrontEnd, std::string> embed_front_end(const FrontEndFolder& folder,
                                                             std::string_view nonce_placeholder);

bool is_page_shell(std::string_view key);

}  // namespace velloran::asset_table_gen
