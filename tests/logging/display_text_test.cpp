#include "logging/display_text.h"

#include <gtest/gtest.h>

using namespace velloran::logging;

TEST(LossyUtf8, EachMaximalIllFormedSequenceBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"plain \xC3\xA4 text", "plain \xC3\xA4 text"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r},                        // cut short
      {"\xF0\x9F\x98x", r + "x"},             // cut short, then ASCII
      {"\xED\xA0\x80", r + r + r},            // a surrogate is no character
      {"\xC0\x80", r + r},                    // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},    // above U+10FFFF
      {"\x80\x80", r + r},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(lossy_utf8(c.input), c.output);
  }
}
