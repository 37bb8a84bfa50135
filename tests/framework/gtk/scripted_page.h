#pragma once
// A page of a test's own in one window: "/index.html" and the script it loads, "/page.js",
// served from the asset table under a policy that lets only the page's own scripts run.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "compressed_asset.h"
#include "framework/app_context.h"

namespace velloran::framework::gtk {

struct ScriptedPage {
  ScriptedPage(std::string_view html, std::string_view script)
      : streams{fixtures::compressed_asset(html), fixtures::compressed_asset(script)},
        entries{AssetEntry{"/index.html", "text/html", streams[0]},
                AssetEntry{"/page.js", "text/javascript", streams[1]}} {}
  // The entries point into the streams.
  ScriptedPage(const ScriptedPage&) = delete;
  ScriptedPage& operator=(const ScriptedPage&) = delete;
  std::array<std::vector<std::uint8_t>, 2> streams;
  std::array<AssetEntry, 2> entries;
  std::array<std::string_view, 1> hashes{"'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"};
};

inline AppContext scripted_page_context(std::string_view html, std::string_view script, WindowOptions window) {
  auto page = std::make_shared<ScriptedPage>(html, script);
  AppContext context;
  context.config.content_security_policy = "default-src 'self'; script-src 'self'";
  context.config.windows = {std::move(window)};
  context.assets = AssetTable(page->entries, page->hashes, {}, page);
  return context;
}

}  // namespace velloran::framework::gtk
