#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace velloran::support;

TEST(Utf8, Validation) {
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"));
  for (std::string bad : {"\xc3", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  RightCtrl\t\n", "RightCtrl"},
      {"\xc2\xa0\xe3\x80\x80word\xe2\x80\x83", "word"},   // no-break space, ideographic space, em space
      {"\xe2\x80\x8bword", "\xe2\x80\x8bword"},             // zero-width space is not White_Space
      {" \xc2\x85 ", ""},                                   // next line is White_Space
      {"a b", "a b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out);
}

TEST(Utf8, CountsScalarValues) {
  EXPECT_EQ(count_scalar_values("abc"), 3u);
  EXPECT_EQ(count_scalar_values("\xc3\xa9t\xc3\xa9"), 3u);
  EXPECT_EQ(count_scalar_values("\xf0\x9f\x98\x80"), 1u);
}

TEST(Utf8, QuotedLiteralEscapes) {
  EXPECT_EQ(quoted_literal("ctrl_v"), "\"ctrl_v\"");
  EXPECT_EQ(quoted_literal("a\"b\\c\nd\te"), R"("a\"b\\c\nd\te")");
  EXPECT_EQ(quoted_literal("\x01"), R"("\u{1}")");
  EXPECT_EQ(quoted_literal("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
}
