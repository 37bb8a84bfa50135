#include "framework/page_response.h"

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "framework/asset_table.h"

namespace velloran::framework {
namespace {

struct Directive {
  std::string name;
  std::string sources;
};

std::string_view trim(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<Directive> parse(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    auto end = policy.find(';');
    std::string_view part = trim(policy.substr(0, end));
    policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 1);
    if (part.empty()) continue;
    auto space = part.find_first_of(" \t");
    directives.push_back({std::string(part.substr(0, space)),
                          space == std::string_view::npos ? std::string() : std::string(trim(part.substr(space)))});
  }
  return directives;
}

void add_sources(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& sources) {
  auto found = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
  if (found == directives.end()) {
    directives.push_back({std::string(name), "'self'"});
    found = directives.end() - 1;
  }
  for (const auto& source : sources) {
    if (!found->sources.empty()) found->sources += ' ';
    found->sources += source;
  }
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t chunk = bytes[i] << 16;
    if (i + 1 < bytes.size()) chunk |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) chunk |= bytes[i + 2];
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

}  // namespace

std::string content_security_policy(std::string_view configured, std::span<const std::string_view> script_hashes,
                                    std::string_view style_nonce) {
  auto directives = parse(configured);
  add_sources(directives, "script-src", std::vector<std::string>(script_hashes.begin(), script_hashes.end()));
  add_sources(directives, "style-src", {"'nonce-" + std::string(style_nonce) + "'"});
  std::string policy;
  for (const auto& d : directives) {
    if (!policy.empty()) policy += "; ";
    policy += d.name;
    if (!d.sources.empty()) policy += ' ' + d.sources;
  }
  return policy;
}

std::string fresh_style_nonce() {
  std::random_device device;
  std::array<std::uint8_t, 16> bytes;
  for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
  return base64(bytes);
}

PageResponse serve_page(const AppContext& context, std::string_view path_and_query, std::string_view style_nonce) {
  std::string key = asset_key_for_path(path_and_query);
  PageResponse response;
  response.content_security_policy = content_security_policy(
      context.config.content_security_policy, context.assets.script_hashes_for(key), style_nonce);
  auto asset = context.assets.lookup(key);
  if (!asset) {
    response.status = asset.error() == AssetLookupError::NotFound ? 404 : 500;
    response.mime_type = "text/plain";
    response.body = asset.error() == AssetLookupError::NotFound ? "Not Found" : "Corrupt asset";
    return response;
  }
  response.mime_type = std::string(asset->mime_type);
  response.body = std::move(asset->bytes);
  if (response.mime_type == "text/html") replace_all(response.body, kStyleNoncePlaceholder, style_nonce);
  return response;
}

}  // namespace velloran::framework
