#include "support/time_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace velloran::support;
using namespace std::chrono;

namespace {
system_clock::time_point at(long long seconds, long long nanos) {
  return system_clock::time_point(duration_cast<system_clock::duration>(std::chrono::seconds(seconds) + nanoseconds(nanos)));
}

// Runs the test body with a fixed local zone.
class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~LocalZone() {
    if (old_.empty()) unsetenv("TZ"); else setenv("TZ", old_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_;
};
}  // namespace

TEST(Rfc3339, FractionUsesTheFewestExactDigits) {
  const long long t = 1772355845;  // 2026-03-01T09:04:05Z
  struct Case {
    long long nanos;
    const char* text;
  };
  const Case cases[] = {
      {0, "2026-03-01T09:04:05Z"},
      {123'000'000, "2026-03-01T09:04:05.123Z"},
      {123'456'000, "2026-03-01T09:04:05.123456Z"},
      {123'456'700, "2026-03-01T09:04:05.123456700Z"},
      {1, "2026-03-01T09:04:05.000000001Z"},
      {500'000'000, "2026-03-01T09:04:05.500Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339(at(t, c.nanos), Rfc3339Offset::Z), c.text);
  EXPECT_EQ(format_rfc3339(at(t, 123'000'000), Rfc3339Offset::NumericUtc), "2026-03-01T09:04:05.123+00:00");
}

TEST(Rfc3339, LocalFormCarriesTheNumericOffset) {
  const long long t = 1772355845;
  {
    LocalZone zone("UTC0");
    EXPECT_EQ(format_rfc3339(at(t, 0), Rfc3339Offset::Local), "2026-03-01T09:04:05+00:00");
  }
  {
    LocalZone zone("XST+05:30");  // 5 h 30 min west of UTC
    EXPECT_EQ(format_rfc3339(at(t, 0), Rfc3339Offset::Local), "2026-03-01T03:34:05-05:30");
  }
}

TEST(Rfc3339, BeforeTheEpochTheFractionStaysPositive) {
  EXPECT_EQ(format_rfc3339(at(-1, 250'000'000), Rfc3339Offset::Z), "1969-12-31T23:59:59.250Z");
}

TEST(TimePattern, UtcAndLocalCalendars) {
  LocalZone zone("XST-02");
  const auto t = at(1772355845, 0);
  EXPECT_EQ(format_utc(t, "%Y-%m-%d %H:%M"), "2026-03-01 09:04");
  EXPECT_EQ(format_local(t, "%Y-%m-%d %H:%M"), "2026-03-01 11:04");
}
