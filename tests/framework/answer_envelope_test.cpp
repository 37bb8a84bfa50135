#include "framework/answer_envelope.h"

#include <gtest/gtest.h>

namespace velloran::framework {
namespace {

TEST(AnswerEnvelope, WrapsTheAnswerAndReplacesBytesThatAreNotUtf8) {
  struct Case {
    Answer answer;
    std::string text;
  };
  const Case cases[] = {
      {Json{{"n", 1}}, R"({"ok":{"n":1}})"},
      {Json(nullptr), R"({"ok":null})"},
      {std::unexpected(std::string("Failed to read: gone")), R"({"error":"Failed to read: gone"})"},
      {Json(std::string("caf\xC3\xA9 \xFF\xFE!")), "{\"ok\":\"caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD!\"}"},
      {std::unexpected(std::string("bad \xC3")), "{\"error\":\"bad \xEF\xBF\xBD\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_envelope(c.answer), c.text) << c.text;
}

}  // namespace
}  // namespace velloran::framework
