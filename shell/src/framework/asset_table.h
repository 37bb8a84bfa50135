#pragma once
// The pages travel inside the executable. A generated source defines the table as static data
// and builds the table from spans over it:
//
//   constexpr std::uint8_t kIndexHtml[] = {0x1b, ...};               // one Brotli stream per file
//   constexpr framework::AssetEntry kEntries[] = {
//       {"/index.html", "text/html", kIndexHtml}, ...};              // key: "/" + path, exact
//   constexpr std::string_view kScriptHashes[] = {"'sha256-...='", ...};  // every ".js" asset
//   constexpr std::string_view kIndexInline[] = {};                  // inline scripts of a page
//   constexpr framework::PageScriptHashes kPages[] = {{"/index.html", kIndexInline}, ...};
//   framework::AssetTable table(kEntries, kScriptHashes, kPages);
//
// A hash is written as the security policy writes it, quotes included. The table keeps only
// views: the data must outlive it (static storage, or the keep-alive handle).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/expected.h"

namespace velloran::framework {

struct AssetEntry {
  std::string_view key;
  std::string_view mime_type;
  std::span<const std::uint8_t> brotli;
};

struct PageScriptHashes {
  std::string_view page_key;
  std::span<const std::string_view> hashes;
};

struct Asset {
  std::string_view mime_type;
  std::string bytes;
};

enum class AssetLookupError { NotFound, Corrupt };

class AssetTable {
 public:
  AssetTable() = default;
  AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> global_script_hashes,
             std::span<const PageScriptHashes> page_script_hashes, std::shared_ptr<const void> keep_alive = {});

  // The file's bytes exactly, decompressed.
  Expected<Asset, AssetLookupError> lookup(std::string_view key) const;
  bool contains(std::string_view key) const { return index_.contains(key); }
  std::vector<std::string_view> keys() const;

  // The global script hashes followed by those of the page's own inline scripts.
  std::vector<std::string_view> script_hashes_for(std::string_view page_key) const;
  std::span<const std::string_view> global_script_hashes() const { return global_script_hashes_; }

 private:
  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> global_script_hashes_;
  std::span<const PageScriptHashes> page_script_hashes_;
  std::shared_ptr<const void> keep_alive_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

// The key a page address asks for: "/" with or without a query is "/index.html"; any other
// path is its own key, the query dropped.
std::string asset_key_for_path(std::string_view path_and_query);

}  // namespace velloran::framework
