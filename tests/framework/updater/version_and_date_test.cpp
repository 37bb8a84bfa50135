#include <gtest/gtest.h>

#include "framework/updater/publication_date.h"
#include "framework/updater/semantic_version.h"

namespace velloran::framework::updater {
namespace {

TEST(SemanticVersionTest, OrdersByPrecedence) {
  // Each is below the next.
  const std::vector<std::string> ascending = {"0.9.99",      "1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",  "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",
                                              "1.0.0",       "1.0.9",            "1.0.10",        "1.2.0",
                                              "1.10.0",      "2.0.0"};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    const auto lower = SemanticVersion::parse(ascending[i]);
    const auto higher = SemanticVersion::parse(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
  }
  EXPECT_EQ(*SemanticVersion::parse("1.0.15+build.7"), *SemanticVersion::parse("1.0.15"));
  EXPECT_EQ(SemanticVersion::parse("1.0.16-rc.1+b")->text(), "1.0.16-rc.1+b");
  for (const char* refused : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", "v1.0.0",
                              "1.0.x", "1.0.0-a..b", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(SemanticVersion::parse(refused)) << refused;
  }
}

TEST(PublicationDateTest, KeepsTheGivenOffsetAndRefusesWhatIsNoDate) {
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"2026-12-01T09:30:00Z", "2026-12-01 09:30:00 +00:00"},
      {"2026-12-01t09:30:00.123456z", "2026-12-01 09:30:00 +00:00"},
      {"2026-12-01 23:59:59-05:30", "2026-12-01 23:59:59 -05:30"},
      {"2028-02-29T00:00:00+14:00", "2028-02-29 00:00:00 +14:00"},
  };
  for (const auto& [text, shown] : accepted) {
    const auto date = PublicationDate::parse_rfc3339(text);
    ASSERT_TRUE(date) << text;
    EXPECT_EQ(date->text(), shown);
  }
  EXPECT_EQ(PublicationDate::parse_rfc3339("2026-12-01T10:30:00+01:00")->instant(),
            PublicationDate::parse_rfc3339("2026-12-01T09:30:00Z")->instant());
  for (const char* refused : {"", "2026-12-01", "2026-12-01T09:30:00", "2026-02-30T00:00:00Z", "2026-13-01T00:00:00Z",
                              "2026-12-01T24:00:00Z", "2026-12-01T09:30:00.Z", "2026-12-01T09:30:00+0100",
                              "2026-12-01T09:30:00Z trailing"}) {
    EXPECT_FALSE(PublicationDate::parse_rfc3339(refused)) << refused;
  }
}

}  // namespace
}  // namespace velloran::framework::updater
