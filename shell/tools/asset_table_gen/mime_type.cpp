#include "mime_type.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velloran::asset_table_gen {

std::string_view mime_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  const auto slash = key.rfind('/');
  const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) {
    const auto extension = name.substr(dot);
    for (const auto& [known, type] : kTypes) {
      if (extension.size() == known.size() &&
          std::equal(extension.begin(), extension.end(), known.begin(),
                     [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; })) {
        return type;
      }
    }
  }
  return "application/octet-stream";
}

}  // namespace velloran::asset_table_gen
