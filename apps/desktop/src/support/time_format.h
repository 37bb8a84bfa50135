#pragma once
// Calendar formatting of time points, in UTC or in the local time zone.

#include <chrono>
#include <string>
#include <string_view>

namespace velloran::support {

enum class Rfc3339Offset {
  Z,           // 2026-03-01T09:04:05Z
  NumericUtc,  // 2026-03-01T09:04:05+00:00
  Local,       // local time with its offset, never Z: 2026-03-01T10:04:05+01:00
};

// RFC 3339 with a fraction only when the sub-second part is not zero, using the fewest of
// 3, 6 or 9 digits that show it exactly.
std::string format_rfc3339(std::chrono::system_clock::time_point time, Rfc3339Offset offset);

// strftime-style pattern ("%Y-%m-%d") applied to the UTC or local calendar time.
std::string format_utc(std::chrono::system_clock::time_point time, std::string_view pattern);
std::string format_local(std::chrono::system_clock::time_point time, std::string_view pattern);

}  // namespace velloran::support
