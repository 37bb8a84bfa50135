#pragma once
// The publication date of an update: an RFC 3339 time stamp, kept as the wall-clock time and
// the UTC offset it was given in.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velloran::framework::updater {

struct PublicationDate {
  std::chrono::local_seconds wall_time;
  std::chrono::minutes utc_offset{0};

  // "2026-12-01T09:30:00Z", "2026-12-01T10:30:00.25+01:00"; fractions of a second are dropped.
  static std::optional<PublicationDate> parse_rfc3339(std::string_view text);
  std::chrono::sys_seconds instant() const;
  // "2026-12-01 10:30:00 +01:00"
  std::string text() const;
};

}  // namespace velloran::framework::updater
