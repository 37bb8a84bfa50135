#include "framework/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "app_context/generate_context.h"

namespace velloran::framework {
namespace {

// The shape a generated source has: static arrays and spans over them.
// "hello" as one Brotli stream.
constexpr std::uint8_t kHello[] = {0x0b, 0x02, 0x80, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x03};
constexpr std::uint8_t kTruncated[] = {0x0b, 0x02, 0x80, 0x68, 0x65};
constexpr AssetEntry kEntries[] = {
    {"/assets/main-Hq3xLm0a.js", "text/javascript", kHello},
    {"/assets/broken-Aaaaaaaa.js", "text/javascript", kTruncated},
};
constexpr std::string_view kScriptHashes[] = {"'sha256-a='", "'sha256-b='"};
constexpr std::string_view kOverlayInline[] = {"'sha256-inline='"};
constexpr PageScriptHashes kPages[] = {{"/overlay.html", kOverlayInline}, {"/index.html", {}}};

TEST(AssetTableTest, BuildsFromStaticDataAndDecompressesExactly) {
  AssetTable table(kEntries, kScriptHashes, kPages);
  auto hello = table.lookup("/assets/main-Hq3xLm0a.js");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->bytes, "hello");
  EXPECT_EQ(hello->mime_type, "text/javascript");
  EXPECT_EQ(table.lookup("/assets/broken-Aaaaaaaa.js").error(), AssetLookupError::Corrupt);
  EXPECT_EQ(table.lookup("/assets/main-Hq3xLm0a.JS").error(), AssetLookupError::NotFound);
}

TEST(AssetTableTest, PageHashesFollowTheGlobalOnes) {
  AssetTable table(kEntries, kScriptHashes, kPages);
  EXPECT_EQ(table.script_hashes_for("/overlay.html"),
            (std::vector<std::string_view>{"'sha256-a='", "'sha256-b='", "'sha256-inline='"}));
  EXPECT_EQ(table.script_hashes_for("/index.html"), (std::vector<std::string_view>{"'sha256-a='", "'sha256-b='"}));
  EXPECT_EQ(table.script_hashes_for("/nowhere.html"), table.script_hashes_for("/index.html"));
}

TEST(AssetTableTest, PageAddressesMapToTheirKeys) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/?tab=history", "/index.html"},
      {"/?", "/index.html"},
      {"/onboarding.html", "/onboarding.html"},
      {"overlay.html", "/overlay.html"},
      {"/tooltip.html?x=1", "/tooltip.html"},
      {"/assets/main-Hq3xLm0a.js#top", "/assets/main-Hq3xLm0a.js"},
      {"/missing.html", "/missing.html"},
  };
  for (auto [path, key] : cases) EXPECT_EQ(asset_key_for_path(path), key) << path;
}

TEST(AssetTableTest, TheApplicationServesTheFourPages) {
  AppContext context = app_context::generate_context();
  for (std::string_view path : {"/", "/?tab=history", "/onboarding.html", "/overlay.html", "/tooltip.html"}) {
    auto page = context.assets.lookup(asset_key_for_path(path));
    ASSERT_TRUE(page) << path;
    EXPECT_TRUE(page->bytes.starts_with("<!doctype html>")) << path;
    EXPECT_EQ(page->mime_type, "text/html");
  }
  EXPECT_EQ(context.assets.lookup("/unknown.html").error(), AssetLookupError::NotFound);
  // The table outlives the context it was copied from.
  AssetTable copy = app_context::generate_context().assets;
  EXPECT_TRUE(copy.lookup("/index.html"));
}

}  // namespace
}  // namespace velloran::framework
