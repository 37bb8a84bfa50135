// The table built into the program, read through the framework's lookup.

#include "app_context/embedded_asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/page_response.h"
#include "front_end_sample.h"
#include "whole_file_bytes.h"

namespace velloran::tests {
namespace {

namespace fs = std::filesystem;

TEST(EmbeddedAssetTable, ServesEveryFileOfTheFrontEndFolder) {
  const auto table = app_context::embedded_asset_table();
  const std::string mark = " nonce=\"" + std::string(framework::kStyleNoncePlaceholder) + "\"";
  std::size_t files = 0;
  std::size_t scripts = 0;
  for (const auto& entry : fs::recursive_directory_iterator(VELLORAN_EMBEDDED_FRONTEND_DIR)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    ++files;
    const auto key = "/" + entry.path().lexically_relative(VELLORAN_EMBEDDED_FRONTEND_DIR).generic_string();
    SCOPED_TRACE(key);
    const std::string original = fixtures::file_text(entry.path());
    const auto served = table.lookup(key);
    ASSERT_TRUE(served);
    // The page build may bring the mark itself; the generator adds it where it lacks.
    const auto unmarked = [&](std::string bytes) {
      for (auto at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark)) {
        bytes.erase(at, mark.size());
      }
      return bytes;
    };
    EXPECT_EQ(unmarked(served->bytes), unmarked(original));
    if (key.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(std::ranges::count(table.global_script_hashes(), openssl_hash_source(entry.path())), 1);
    }
    if (key.ends_with(".html")) {
      // No shell has an inline script: a page admits the global hashes and nothing more.
      EXPECT_EQ(table.script_hashes_for(key).size(), table.global_script_hashes().size());
    }
  }
  EXPECT_EQ(table.keys().size(), files);
  EXPECT_EQ(table.global_script_hashes().size(), scripts);
}

TEST(EmbeddedAssetTable, InlineStylesOfOverlayAndTooltipCarryTheNoncePlaceholder) {
  const auto table = app_context::embedded_asset_table();
  for (const auto key : {"/overlay.html", "/tooltip.html"}) {
    const auto page = table.lookup(key);
    ASSERT_TRUE(page) << key;
    EXPECT_NE(page->bytes.find("<style nonce=\"__VELLORAN_STYLE_NONCE__\">"), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace velloran::tests
