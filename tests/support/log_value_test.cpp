#include "support/log_value.h"

#include <gtest/gtest.h>

#include <string>

#include "log_capture.h"
#include "support/log.h"

using namespace velloran;

namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kCut = "\u2026";
const std::string kEuro = "\u20AC";         // three bytes
const std::string kEmoji = "\U0001F600";    // four bytes

}  // namespace

TEST(LogValue, KeepsAtMostAThousandCharactersThenTheCutMark) {
  struct Case {
    const char* name;
    std::string value;
    std::string logged;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"short", "Ctrl+Shift+Space", "Ctrl+Shift+Space"},
      {"exactly 1000", repeat("a", 1000), repeat("a", 1000)},
      {"1001", repeat("a", 1001), repeat("a", 1000) + kCut},
      {"1000 three-byte characters", repeat(kEuro, 1000), repeat(kEuro, 1000)},
      {"1001 three-byte characters", repeat(kEuro, 1001), repeat(kEuro, 1000) + kCut},
      {"four-byte character straddles the cut", repeat("a", 999) + kEmoji + "b", repeat("a", 999) + kEmoji + kCut},
      {"four-byte character just after the cut", repeat("a", 1000) + kEmoji, repeat("a", 1000) + kCut},
      {"malformed bytes count one each", repeat("\xFF", 1001), repeat("\xFF", 1000) + kCut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fmt::format("{}", support::log_value(c.value)), c.logged);
    fixtures::ScopedLogCapture capture;
    log::info("settings", "[SETTINGS] Parsed successfully, hotkey={}", support::log_value(c.value));
    EXPECT_EQ(capture->messages(log::Level::Info), std::vector<std::string>{"[SETTINGS] Parsed successfully, hotkey=" + c.logged});
  }
}

TEST(LogValue, AShortValueIsTheSameView) {
  std::string value = repeat(kEuro, 400);
  std::string_view head = support::log_value_head(value);
  EXPECT_EQ(head.data(), value.data());
  EXPECT_EQ(head.size(), value.size());
}
