#include "embedded_front_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "front_end_sample.h"
#include "framework/page_response.h"
#include "script_hash.h"
#include "whole_file_bytes.h"

namespace velloran::tests {
namespace {

using asset_table_gen::EmbeddedFrontEnd;
using framework::kStyleNoncePlaceholder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAreArray;

const std::string kMark = " nonce=\"" + std::string(kStyleNoncePlaceholder) + "\"";

std::size_t occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

std::string without_marks(std::string html) {
  for (auto at = html.find(kMark); at != std::string::npos; at = html.find(kMark)) {
    html.erase(at, kMark.size());
  }
  return html;
}

class SampleFrontEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto folder = asset_table_gen::read_front_end_folder(front_end_sample_dir());
    ASSERT_TRUE(folder) << folder.error();
    auto embedded = asset_table_gen::embed_front_end(*folder, kStyleNoncePlaceholder);
    ASSERT_TRUE(embedded) << embedded.error();
    front_end_ = new EmbeddedFrontEnd(std::move(*embedded));
  }
  static void TearDownTestSuite() { delete front_end_; }

  static const asset_table_gen::EmbeddedAsset& asset(std::string_view key) {
    const auto found = std::ranges::find(front_end_->assets, key, &asset_table_gen::EmbeddedAsset::key);
    if (found == front_end_->assets.end()) {
      throw std::runtime_error("no asset " + std::string(key));
    }
    return *found;
  }

  static inline EmbeddedFrontEnd* front_end_ = nullptr;
};

TEST_F(SampleFrontEnd, EveryFileIsAKeyWithItsMimeType) {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto& asset : front_end_->assets) {
    keys.emplace_back(asset.key, asset.mime_type);
  }
  EXPECT_THAT(keys, ElementsAre(Pair("/assets/main-Ab12Cd34.js", "text/javascript"),
                                Pair("/assets/site-Qq11Ww22.css", "text/css"),
                                Pair("/assets/vendor-Xy_9-aBc.js", "text/javascript"),
                                Pair("/empty.txt", "text/plain"), Pair("/fonts/face one.woff2", "font/woff2"),
                                Pair("/images/chevron.svg", "image/svg+xml"), Pair("/images/grain.png", "image/png"),
                                Pair("/index.html", "text/html"), Pair("/nested/deep.html", "text/html"),
                                Pair("/plain.html", "text/html")));
}

TEST_F(SampleFrontEnd, EachStreamDecodesToTheFileAsServed) {
  for (const auto& asset : front_end_->assets) {
    SCOPED_TRACE(asset.key);
    const auto original = fixtures::file_text(front_end_sample_dir() / asset.key.substr(1));
    const auto decoded = brotli_decompress(asset.brotli);
    EXPECT_EQ(decoded, asset.bytes);
    if (asset.key == "/nested/deep.html") {
      continue;  // brings a nonce of its own, checked below
    }
    EXPECT_EQ(asset_table_gen::is_page_shell(asset.key) ? without_marks(decoded) : decoded, original);
  }
}

TEST_F(SampleFrontEnd, ScriptHashesMatchOpensslForEveryScriptKey) {
  std::vector<std::string> expected;
  for (const auto& asset : front_end_->assets) {
    if (asset.key.ends_with(".js")) {
      expected.push_back(openssl_hash_source(front_end_sample_dir() / asset.key.substr(1)));
    }
  }
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_THAT(front_end_->global_script_hashes, UnorderedElementsAreArray(expected));
}

TEST_F(SampleFrontEnd, InlineScriptsAreHashedIntoTheirOwnPageOnly) {
  const auto index_script = asset_table_gen::script_hash_source("window.sampleInline = 1;");
  const auto deep_script = asset_table_gen::script_hash_source("console.log(\"deep </p>\")");
  EXPECT_THAT(front_end_->page_script_hashes,
              ElementsAre(Pair("/index.html", ElementsAre(index_script)), Pair("/nested/deep.html", ElementsAre(deep_script)),
                          Pair("/plain.html", IsEmpty())));
  EXPECT_THAT(front_end_->global_script_hashes, ::testing::Not(::testing::Contains(index_script)));
  EXPECT_THAT(front_end_->global_script_hashes, ::testing::Not(::testing::Contains(deep_script)));
}

TEST_F(SampleFrontEnd, EveryInlineStyleCarriesThePlaceholderAndNothingElseDoes) {
  const std::map<std::string, std::size_t> styles_per_page{{"/index.html", 1}, {"/nested/deep.html", 2}};
  for (const auto& asset : front_end_->assets) {
    SCOPED_TRACE(asset.key);
    const auto& served = asset.bytes;
    const auto marks = occurrences(served, kMark);
    for (auto at = served.find(kMark); at != std::string::npos; at = served.find(kMark, at + 1)) {
      // Each mark sits right after the name of a style start tag.
      const auto tag = served.substr(0, at);
      EXPECT_TRUE(tag.ends_with("<style") || tag.ends_with("<STYLE")) << tag;
    }
    EXPECT_EQ(marks, styles_per_page.contains(asset.key) ? styles_per_page.at(asset.key) : 0);
    EXPECT_EQ(occurrences(served, kStyleNoncePlaceholder), marks);
  }
  EXPECT_THAT(asset("/index.html").bytes, ::testing::HasSubstr("<!-- <style> in a comment is no element -->"));
  EXPECT_EQ(asset("/nested/deep.html").bytes,
            "<!DOCTYPE html>\n<html><head><STYLE nonce=\"__VELLORAN_STYLE_NONCE__\" media=\"screen\">p{color:red}</STYLE>\n"
            "<style nonce=\"__VELLORAN_STYLE_NONCE__\">b{font-weight:bold}</style></head>\n"
            "<body><SCRIPT>console.log(\"deep </p>\")</SCRIPT></body></html>\n");
}

}  // namespace
}  // namespace velloran::tests
