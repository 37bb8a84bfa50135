#include "services/text_words.h"

#include <gtest/gtest.h>

using namespace velloran::services;

TEST(TextWords, NormalizeCollapsesSpaceAndStripsEdgeSeparators) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  a   b\t\nc ", "a b c"},
      {", and then we left;", "and then we left"},
      {":;, hi ,;:", "hi"},
      {"a , b", "a , b"},
      {"a\xc2\xa0\xe2\x80\x83" "b", "a b"},  // no-break space and em space are white space
      {",,, ;", ""},
      {"end.", "end."},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_text(c.in), c.out) << c.in;
}

TEST(TextWords, SplitWordAffixes) {
  struct Case {
    std::string word;
    std::string leading, core, trailing;
  };
  const Case cases[] = {
      {"hello", "", "hello", ""},
      {"(yes)", "(", "yes", ")"},
      {"\"Wow!\"", "\"", "Wow", "!\""},
      {"don't", "", "don't", ""},
      {"'quoted'", "", "'quoted'", ""},  // the apostrophe is a word character
      {"C++,", "", "C++", ","},
      {"#1.", "", "#1", "."},
      {"\xc2\xbf" "caf\xc3\xa9?", "\xc2\xbf", "caf\xc3\xa9", "?"},  // inverted question mark
      {"(\xc2\xbd)", "(", "\xc2\xbd", ")"},                        // vulgar fraction one half is numeric
      {"\xd9\xa3.", "", "\xd9\xa3", "."},                          // Arabic-Indic digit three
      {"...", "...", "", ""},
      {"\xe2\x80\x94", "\xe2\x80\x94", "", ""},  // em dash alone
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    WordAffixes parts = split_word_affixes(c.word);
    EXPECT_EQ(parts.leading, c.leading) << c.word;
    EXPECT_EQ(parts.core, c.core) << c.word;
    EXPECT_EQ(parts.trailing, c.trailing) << c.word;
  }
}

TEST(TextWords, CapitalizeFirstLetterUsesFullUpperCaseMapping) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"hello world", "Hello world"},
      {"3 apples", "3 Apples"},
      {"`name`", "`Name`"},
      {"\xc2\xbfqu\xc3\xa9?", "\xc2\xbfQu\xc3\xa9?"},      // ¿qué? -> ¿Qué?
      {"\xc3\xa9lan", "\xc3\x89lan"},                      // élan -> Élan
      {"\xc3\x9fig", "SSig"},                              // ß -> SS
      {"\xef\xac\x81ne", "FIne"},                          // ﬁ ligature -> FI
      {"\xc5\x89", "\xca\xbcN"},                           // ŉ -> ʼN
      {"\xc7\x86ungla", "\xc7\x84ungla"},                  // ǆ -> Ǆ (upper, not title case)
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},  // uncased letters stay
      {"Already", "Already"},
      {"123 !", "123 !"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(capitalize_first_letter(c.in), c.out) << c.in;
}
