#include "services/text_rules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velloran::services;

namespace {
struct Case {
  std::string in;
  std::string out;
};
}  // namespace

TEST(TextRules, RepeatedWordsMergeUnlessExempt) {
  const Case cases[] = {
      {"the the cat", "the cat"},
      {"The the cat", "The cat"},
      {"the The", "the"},
      {"the the the the", "the"},
      {"the the.", "the."},
      {"the the, cat", "the, cat"},
      {"(the the)", "(the)"},
      {"hello hello world world", "hello world"},
      {"\xc3\x9c" "ber \xc3\xbc" "ber alles", "\xc3\x9c" "ber alles"},  // Über über
      {"the, the", "the, the"},
      {"the (the", "the (the"},
      {"don't don't", "don't don't"},
      {"5 5", "5 5"},
      {"C++ C++", "C++ C++"},
      {"that that", "that that"},
      {"Okay okay", "Okay okay"},
      {"yes yes", "yes yes"},
      {"really really", "really really"},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_repeated_words(c.in), c.out) << c.in;
}

TEST(TextRules, EveryExemptWordKeepsItsRepetition) {
  const char* exempt[] = {"do",  "go",  "if",  "in",  "is",  "no",   "of",   "ok",   "on",
                          "or",  "so",  "to",  "and", "but", "did",  "for",  "had",  "was",
                          "yes", "does", "okay", "that", "then", "very", "were", "yeah", "really"};
  for (std::string word : exempt) {
    std::string twice = word + " " + word;
    EXPECT_EQ(merge_repeated_words(twice), twice);
  }
  EXPECT_EQ(merge_repeated_words("not not"), "not");
}

TEST(TextRules, LanguageIsEnglish) {
  for (std::string yes : {"en", "EN", "en-US", "en_US", "en_gb"}) EXPECT_TRUE(is_english(yes)) << yes;
  for (std::string no : {"english", "auto", "", "fr", "eng", "de-en"}) EXPECT_FALSE(is_english(no)) << no;
}

TEST(TextRules, FillerWordsStandingAloneAreDropped) {
  const Case cases[] = {
      {"um so we go", "so we go"},
      {"Um we start", "we start"},
      {"uh er uhm erm ok", "ok"},
      {"we um uh left", "we left"},
      {"um", ""},
      {"UM we start", "UM we start"},
      {"uM we start", "uM we start"},
      {"um, we start", "um, we start"},
      {"(um) we start", "(um) we start"},
      {"umm we start", "umm we start"},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_filler_words(c.in, {}), c.out) << c.in;
}

TEST(TextRules, CustomWordProtectsFiller) {
  std::vector<std::string> custom = {"Um"};
  EXPECT_EQ(drop_filler_words("um we uh start", custom), "um we start");
}

TEST(TextRules, FinalPeriod) {
  const Case cases[] = {
      {"hello world", "hello world."},
      {"hello", "hello"},
      {"1 2 3", "1 2 3"},
      {"1 2 3 4", "1 2 3 4."},
      {"a 2", "a 2."},
      {"\xc3\xa9t\xc3\xa9 \xc3\xa0", "\xc3\xa9t\xc3\xa9 \xc3\xa0."},   // été à
      {"\xd9\xa3 \xd9\xa4", "\xd9\xa3 \xd9\xa4"},                     // two Arabic-Indic digits, no letter
      {"Is it done?", "Is it done?"},
      {"Wow!", "Wow!"},
      {"she said (yes)", "she said (yes.)"},
      {"see (the \"end\")", "see (the \"end.\")"},
      {"",""},
  };
  for (const auto& c : cases) EXPECT_EQ(add_final_period(c.in), c.out) << c.in;
}

TEST(TextRules, FinalPeriodGoesBeforeEachCloser) {
  for (std::string closer : {"\"", "'", ")", "]", "`", "}"}) {
    EXPECT_EQ(add_final_period("two words" + closer), "two words." + closer) << closer;
    EXPECT_EQ(add_final_period("it ended." + closer), "it ended." + closer) << closer;
    EXPECT_EQ(add_final_period("it ended?" + closer + closer), "it ended?" + closer + closer) << closer;
  }
}

TEST(TextRules, ApplyTextRulesRunsInOrder) {
  struct RuleCase {
    std::string language;
    std::string in;
    std::string out;
  };
  const RuleCase cases[] = {
      {"en", "  um the the cat  sat ", "The cat sat."},
      // The filler goes before the capital is placed, so the next word gets it.
      {"en", "uh hello there", "Hello there."},
      {"auto", "uh hello there", "Uh hello there."},
      {"en", ", um;", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_text_rules(c.in, c.language, {}), c.out) << c.in;
}

TEST(TextRules, CustomWordSpellings) {
  struct CustomCase {
    std::vector<std::string> custom;
    std::string in;
    std::string out;
  };
  const CustomCase cases[] = {
      {{"GitHub"}, "Push it to github today.", "Push it to GitHub today."},
      {{"GitHub"}, "see (github),", "see (GitHub),"},
      {{"iPhone"}, "IPHONE.", "iPhone."},
      {{"iphone"}, "I bought an iphone. iphone sales rose.", "I bought an iphone. Iphone sales rose."},
      {{"iphone"}, "Is it an iphone? iphone!", "Is it an iphone? Iphone!"},
      {{"iphone"}, "He said \"stop.\" iphone", "He said \"stop.\" Iphone"},
      // A number neither starts nor ends a sentence; "1." does end one.
      {{"iphone"}, "Iphone 15 iphone", "Iphone 15 iphone"},
      {{"iphone"}, "1. iphone", "1. Iphone"},
      {{"caf\xc3\xa9"}, "CAF\xc3\x89 time", "Caf\xc3\xa9 time"},
      // The first matching custom word wins; a whole-word match comes before a core match.
      {{"GitHub", "github"}, "github", "GitHub"},
      {{"Go", "(go)"}, "(go)", "(go)"},
      {{"new york"}, "new york", "new york"},
      {{"gitHub"}, "Github", "gitHub"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_custom_words(c.in, c.custom), c.out) << c.in;
}
