#include "page_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace velloran::tests {
namespace {

using ::testing::ElementsAreArray;

struct ShellCase {
  const char* name;
  std::string input;
  std::optional<std::string> marked;  // none: refused
  std::vector<std::string> inline_scripts = {};
};

const std::vector<ShellCase> kShellCases = {
    {"plain style", "<style>a{}</style>", "<style nonce=\"PH\">a{}</style>"},
    {"quoted angle bracket in an attribute", "<style data-x=\"a>b\">a{}</style>",
     "<style nonce=\"PH\" data-x=\"a>b\">a{}</style>"},
    {"a nonce of its own is replaced", "<style nonce='old' media=all>a{}</style>",
     "<style nonce=\"PH\" media=all>a{}</style>"},
    {"comment is no element", "<!-- <style>a{}</style> -->", "<!-- <style>a{}</style> -->"},
    {"another tag that starts alike", "<stylesheet>x</stylesheet>", "<stylesheet>x</stylesheet>"},
    {"style text inside a script is script", "<script>var s = \"<style>\";</script>",
     "<script>var s = \"<style>\";</script>", {"var s = \"<style>\";"}},
    {"script with a source is not inline", "<script type=module src=/a.js></script>",
     "<script type=module src=/a.js></script>"},
    {"two inline scripts in order", "<script>1</script><p><script type=\"module\">\n2\n</script>",
     "<script>1</script><p><script type=\"module\">\n2\n</script>", {"1", "\n2\n"}},
    {"placeholder already the nonce", "<style nonce=\"PH\">a{}</style>", "<style nonce=\"PH\">a{}</style>"},
    {"placeholder outside a nonce", "<p>PH</p>", std::nullopt},
    {"placeholder in a script", "<style nonce=\"PH\">a{}</style><script>'PH'</script>", std::nullopt},
    {"placeholder in a style's text", "<style>/*PH*/</style>", std::nullopt},
    {"style without end tag", "<style>a{}", std::nullopt},
    {"tag cut off", "<style media=\"x", std::nullopt},
};

class PageShellMarking : public ::testing::TestWithParam<ShellCase> {};

TEST_P(PageShellMarking, MarksStylesAndTakesInlineScripts) {
  const auto& c = GetParam();
  const auto shell = asset_table_gen::mark_page_shell(c.input, "PH");
  if (!c.marked) {
    EXPECT_FALSE(shell);
    return;
  }
  ASSERT_TRUE(shell) << shell.error();
  EXPECT_EQ(shell->html, *c.marked);
  EXPECT_THAT(shell->inline_scripts, ElementsAreArray(c.inline_scripts));
}

INSTANTIATE_TEST_SUITE_P(Cases, PageShellMarking, ::testing::ValuesIn(kShellCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace velloran::tests
