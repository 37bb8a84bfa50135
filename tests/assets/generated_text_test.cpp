#include <gtest/gtest.h>

#include <string>

#include "cpp_literal.h"
#include "mime_type.h"

namespace velloran::tests {
namespace {

TEST(MimeType, FollowsTheExtensionOfTheLastPathPart) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/main-Hq3xLm0a.js", "text/javascript"},
      {"/assets/UPPER.JS", "text/javascript"},
      {"/assets/globals-Sj0Wq8Ug.css", "text/css"},
      {"/grain.png", "image/png"},
      {"/chevron.svg", "image/svg+xml"},
      {"/LICENSE", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/folder.js/file", "application/octet-stream"},
      {"/archive.tar.unknown", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) {
    EXPECT_EQ(asset_table_gen::mime_type_for(key), type) << key;
  }
}

TEST(CppStringLiteral, EscapesWhatCouldEndOrBendTheLiteral) {
  // The octal escapes are always three digits, so a digit after one stays a digit.
  EXPECT_EQ(asset_table_gen::cpp_string_literal("a\"b\\c"), "\"a\\042b\\134c\"");
  EXPECT_EQ(asset_table_gen::cpp_string_literal("?\?=\n1"), "\"\\077\\077=\\0121\"");
  EXPECT_EQ(asset_table_gen::cpp_string_literal("\xc3\xa9"), "\"\\303\\251\"");
  EXPECT_EQ(asset_table_gen::cpp_string_literal(std::string("\0" "7", 2)), "\"\\0007\"");
}

}  // namespace
}  // namespace velloran::tests
