#include "support/time_format.h"

#include <fmt/format.h>

#include <ctime>

namespace velloran::support {

namespace {

using namespace std::chrono;

struct Split {
  std::time_t seconds;
  long nanos;  // always 0..999'999'999, also before 1970
};

Split split(system_clock::time_point time) {
  auto ns = duration_cast<nanoseconds>(time.time_since_epoch()).count();
  long long secs = ns / 1'000'000'000;
  long long rest = ns % 1'000'000'000;
  if (rest < 0) {
    rest += 1'000'000'000;
    --secs;
  }
  return {static_cast<std::time_t>(secs), static_cast<long>(rest)};
}

std::tm calendar(std::time_t t, bool local) {
  std::tm tm{};
  if (local)
    localtime_r(&t, &tm);
  else
    gmtime_r(&t, &tm);
  return tm;
}

std::string fraction(long nanos) {
  if (nanos == 0) return {};
  if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
  if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
  return fmt::format(".{:09}", nanos);
}

std::string strftime_string(const std::tm& tm, std::string_view pattern) {
  std::string fmt_str(pattern);
  std::string out(64 + pattern.size() * 4, '\0');
  std::size_t n = std::strftime(out.data(), out.size(), fmt_str.c_str(), &tm);
  out.resize(n);
  return out;
}

}  // namespace

std::string format_rfc3339(system_clock::time_point time, Rfc3339Offset offset) {
  auto [secs, nanos] = split(time);
  bool local = offset == Rfc3339Offset::Local;
  std::tm tm = calendar(secs, local);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                 tm.tm_hour, tm.tm_min, tm.tm_sec, fraction(nanos));
  switch (offset) {
    case Rfc3339Offset::Z: return text + "Z";
    case Rfc3339Offset::NumericUtc: return text + "+00:00";
    case Rfc3339Offset::Local: {
      long off = tm.tm_gmtoff;
      char sign = off < 0 ? '-' : '+';
      if (off < 0) off = -off;
      return text + fmt::format("{}{:02}:{:02}", sign, off / 3600, (off % 3600) / 60);
    }
  }
  return text;
}

std::string format_utc(system_clock::time_point time, std::string_view pattern) {
  return strftime_string(calendar(split(time).seconds, false), pattern);
}

std::string format_local(system_clock::time_point time, std::string_view pattern) {
  return strftime_string(calendar(split(time).seconds, true), pattern);
}

}  // namespace velloran::support
