#include "framework/updater/publication_date.h"

#include <fmt/format.h>


namespace velloran::framework::updater {
namespace {

// Exactly `width` digits at `at`.
std::optional<int> digits(std::string_view text, size_t at, size_t width) {
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is(std::string_view text, size_t at, std::string_view choices) {
  return at < text.size() && choices.find(text[at]) != std::string_view::npos;
}

}  // namespace

std::optional<PublicationDate> PublicationDate::parse_rfc3339(std::string_view text) {
  const auto year = digits(text, 0, 4);
  const auto month = digits(text, 5, 2);
  const auto day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2);
  const auto minute = digits(text, 14, 2);
  const auto second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || !is(text, 4, "-") || !is(text, 7, "-") ||
      !is(text, 10, "Tt ") || !is(text, 13, ":") || !is(text, 16, ":")) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  size_t at = 19;
  if (is(text, at, ".")) {
    ++at;
    const size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return std::nullopt;
  }
  std::chrono::minutes offset{0};
  if (is(text, at, "Zz")) {
    ++at;
  } else if (is(text, at, "+-")) {
    const auto offset_hours = digits(text, at + 1, 2);
    const auto offset_minutes = digits(text, at + 4, 2);
    if (!offset_hours || !offset_minutes || !is(text, at + 3, ":") || *offset_hours > 23 || *offset_minutes > 59) {
      return std::nullopt;
    }
    offset = std::chrono::hours(*offset_hours) + std::chrono::minutes(*offset_minutes);
    if (text[at] == '-') offset = -offset;
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;

  PublicationDate parsed;
  parsed.wall_time = std::chrono::local_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
                     std::chrono::seconds(*second);
  parsed.utc_offset = offset;
  return parsed;
}

std::chrono::sys_seconds PublicationDate::instant() const {
  return std::chrono::sys_seconds(wall_time.time_since_epoch() - utc_offset);
}

std::string PublicationDate::text() const {
  const auto day = std::chrono::floor<std::chrono::days>(wall_time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(wall_time - day);
  const auto offset = std::chrono::abs(utc_offset);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}{:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), utc_offset < std::chrono::minutes(0) ? '-' : '+',
                     offset.count() / 60, offset.count() % 60);
}

}  // namespace velloran::framework::updater
