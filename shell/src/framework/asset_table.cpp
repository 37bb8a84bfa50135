#include "framework/asset_table.h"

#include <brotli/decode.h>

namespace velloran::framework {
namespace {

Expected<std::string, AssetLookupError> decompress(std::span<const std::uint8_t> brotli) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::unexpected(AssetLookupError::Corrupt);
  std::string out;
  std::size_t available_in = brotli.size();
  const std::uint8_t* next_in = brotli.data();
  for (;;) {
    std::uint8_t buffer[16384];
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                                nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::unexpected(AssetLookupError::Corrupt);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // An error, or input that ends inside the stream.
    return std::unexpected(AssetLookupError::Corrupt);
  }
}

}  // namespace

AssetTable::AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> global_script_hashes,
                       std::span<const PageScriptHashes> page_script_hashes, std::shared_ptr<const void> keep_alive)
    : entries_(entries),
      global_script_hashes_(global_script_hashes),
      page_script_hashes_(page_script_hashes),
      keep_alive_(std::move(keep_alive)) {
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
}

Expected<Asset, AssetLookupError> AssetTable::lookup(std::string_view key) const {
  auto found = index_.find(key);
  if (found == index_.end()) return std::unexpected(AssetLookupError::NotFound);
  const AssetEntry& entry = entries_[found->second];
  auto bytes = decompress(entry.brotli);
  if (!bytes) return forward_error(bytes);
  return Asset{entry.mime_type, std::move(*bytes)};
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> keys;
  for (const auto& entry : entries_) keys.push_back(entry.key);
  return keys;
}

std::vector<std::string_view> AssetTable::script_hashes_for(std::string_view page_key) const {
  std::vector<std::string_view> hashes(global_script_hashes_.begin(), global_script_hashes_.end());
  for (const auto& page : page_script_hashes_) {
    if (page.page_key == page_key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

std::string asset_key_for_path(std::string_view path_and_query) {
  std::string_view path = path_and_query.substr(0, path_and_query.find_first_of("?#"));
  if (path.empty() || path == "/") return "/index.html";
  if (!path.starts_with('/')) return "/" + std::string(path);
  return std::string(path);
}

}  // namespace velloran::framework
