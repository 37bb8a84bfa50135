#include "services/text_postprocessor.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "support/log.h"

using namespace velloran;
using namespace velloran::services;
using settings::TextPostProcessingMethod;

namespace {

PostProcessingOptions options(std::string language, std::vector<std::string> custom_words = {}) {
  PostProcessingOptions o;
  o.language = std::move(language);
  o.custom_words = std::move(custom_words);
  return o;
}

struct Case {
  std::string in;
  std::string out;
};

}  // namespace

TEST(TextPostProcessor, EnglishExamples) {
  const Case cases[] = {
      {"the the cat sat", "The cat sat."},
      {"I think that that is right", "I think that that is right."},
      {"um so we go to to the store", "So we go to to the store."},
      {"hello world", "Hello world."},
      {"hello", "Hello"},
      {"1 2 3", "1 2 3"},
      {"1 2 3 4", "1 2 3 4."},
      {"she said (yes)", "She said (yes.)"},
      {"Is it done?", "Is it done?"},
      {", and then we left;", "And then we left."},
      {"let x => y", "let x => y"},
      {"3 apples and 2 pears", "3 Apples and 2 pears."},
      {"`name`", "`Name`"},
      {"he said \"go.\"", "He said \"go.\""},
      {"he said \"go\"", "He said \"go.\""},
      {"\xc3\x9f" "uper cool", "SSuper cool."},                    // ßuper -> SSuper
      {"\xc3\xbc" "ber \xc3\xbc" "ber alles", "\xc3\x9c" "ber alles."},  // über über alles
      {"hello\xc2\xa0world", "Hello world."},
  };
  for (const auto& c : cases) EXPECT_EQ(TextPostProcessor::process(c.in, options("en")), c.out) << c.in;
}

TEST(TextPostProcessor, FillersOnlyForEnglish) {
  const std::pair<std::string, std::string> cases[] = {
      {"auto", "Um so we go to to the store."},
      {"english", "Um so we go to to the store."},
      {"en_US", "So we go to to the store."},
      {"de", "Um so we go to to the store."},
  };
  for (const auto& [language, out] : cases)
    EXPECT_EQ(TextPostProcessor::process("um so we go to to the store", options(language)), out) << language;
}

TEST(TextPostProcessor, CustomWordExamples) {
  struct CustomCase {
    std::vector<std::string> custom;
    std::string in;
    std::string out;
  };
  const CustomCase cases[] = {
      {{"GitHub"}, "push it to github today", "Push it to GitHub today."},
      {{"iphone"}, "i bought an iphone. iphone sales rose", "I bought an iphone. Iphone sales rose."},
      {{"um"}, "um we should start", "Um we should start."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextPostProcessor::process(c.in, options("en", c.custom)), c.out) << c.in;
}

TEST(TextPostProcessor, LooksLikeCode) {
  for (std::string code : {"https://example.com", "std::vector", "a -> b", "x => y", "fn main", "{", "}",
                           "foo();", "println!", "#include stdio", "a < b > c", "[1]", "a = b = c",
                           "path\\to\\file", "` a `", "  `two words`  "})
    EXPECT_TRUE(looks_like_code(code)) << code;
  for (std::string prose : {"hello world", "a < b", "x = 1", "`name`", "``", "`", "fn", "a-b",
                            "it's: fine; really", "caf\xc3\xa9 ()"})
    EXPECT_FALSE(looks_like_code(prose)) << prose;
}

TEST(TextPostProcessor, CodeAndBlankTextShortCut) {
  const Case cases[] = {
      {"  a :: b  ", "  a :: b  "},
      {" x -> y\t", " x -> y\t"},
      {"  `two words`  ", "  `two words`  "},
      {"   \t\n", ""},
      {"\xc2\xa0\xe3\x80\x80", ""},  // no-break and ideographic space
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextPostProcessor::process(c.in, options("en")), c.out) << c.in;
}

TEST(TextPostProcessor, DisabledLeavesTextUntouched) {
  PostProcessingOptions off = options("en", {"GitHub"});
  off.enabled = false;
  EXPECT_EQ(TextPostProcessor::process("  um the the github  ", off), "  um the the github  ");
}

TEST(TextPostProcessor, MalformedBytesPassThrough) {
  EXPECT_EQ(TextPostProcessor::process("caf\xff the the end", options("en")), "Caf\xff the end.");
}

TEST(TextPostProcessor, NlpRuleWarnsAndRunsTheSamePass) {
  const std::string text = "um the the cat sat";
  for (auto method : {TextPostProcessingMethod::Auto, TextPostProcessingMethod::Regex}) {
    fixtures::ScopedLogCapture capture;
    PostProcessingOptions o = options("en");
    o.method = method;
    EXPECT_EQ(TextPostProcessor::process(text, o), "The cat sat.");
    EXPECT_TRUE(capture->records().empty());
  }
  fixtures::ScopedLogCapture capture;
  PostProcessingOptions o = options("en");
  o.method = TextPostProcessingMethod::NlpRule;
  EXPECT_EQ(TextPostProcessor::process(text, o), "The cat sat.");
  EXPECT_EQ(capture->messages(log::Level::Warn, "services::text_postprocessor"),
            std::vector<std::string>{
                "[TEXT_POST_PROCESSOR] Nlprule requested for language 'en' but this hotfix build is using regex "
                "fallback"});
  EXPECT_EQ(capture->records().size(), 1u);
}
