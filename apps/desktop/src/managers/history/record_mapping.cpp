#include <fmt/format.h>
#include <sqlite3.h>

#include "managers/history/transcription_record.h"
#include "support/expected.h"

namespace velloran::managers::history {

namespace {

using namespace std::chrono;

std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

std::string wrong_type(const support::sqlite::Statement& row, int index) {
  return fmt::format("Invalid column type {} at index: {}, name: {}", storage_class_name(row.column_type(index)),
                     index, row.column_name(index));
}

Expected<std::int64_t, std::string> integer(const support::sqlite::Statement& row, int index) {
  if (row.column_type(index) != SQLITE_INTEGER) return std::unexpected(wrong_type(row, index));
  return row.column_int64(index);
}

Expected<std::string, std::string> text(const support::sqlite::Statement& row, int index) {
  if (row.column_type(index) != SQLITE_TEXT) return std::unexpected(wrong_type(row, index));
  return row.column_text(index);
}

Expected<std::optional<std::string>, std::string> optional_text(const support::sqlite::Statement& row, int index) {
  if (row.column_type(index) == SQLITE_NULL) return std::optional<std::string>();
  auto value = text(row, index);
  if (!value) return forward_error(value);
  return std::optional<std::string>(std::move(*value));
}

bool two_digits(std::string_view s, std::size_t at, int& out) {
  if (s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
  out = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return true;
}

}  // namespace

std::optional<sys_seconds> parse_history_timestamp(std::string_view s) {
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
  int century, yy, mon, day, hour, min, sec;
  if (!two_digits(s, 0, century) || !two_digits(s, 2, yy) || !two_digits(s, 5, mon) || !two_digits(s, 8, day) ||
      !two_digits(s, 11, hour) || !two_digits(s, 14, min) || !two_digits(s, 17, sec))
    return std::nullopt;
  year_month_day date{year{century * 100 + yy}, month{static_cast<unsigned>(mon)}, std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok() || hour > 23 || min > 59 || sec > 59) return std::nullopt;
  return sys_days(date) + hours(hour) + minutes(min) + seconds(sec);
}

std::string format_history_timestamp(sys_seconds time) {
  auto days = floor<std::chrono::days>(time);
  year_month_day date(days);
  hh_mm_ss clock(time - days);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

Expected<TranscriptionRecord, std::string> map_transcription_row(const support::sqlite::Statement& row) {
  TranscriptionRecord r;
  auto stamp_text = optional_text(row, 2);
  if (!stamp_text) return forward_error(stamp_text);
  if (*stamp_text) r.timestamp = parse_history_timestamp(**stamp_text);

  auto id = integer(row, 0);
  if (!id) return forward_error(id);
  r.id = *id;
  auto body = text(row, 1);
  if (!body) return forward_error(body);
  r.text = std::move(*body);
  auto path = text(row, 3);
  if (!path) return forward_error(path);
  r.audio_file_path = std::move(*path);
  auto duration = integer(row, 4);
  if (!duration) return forward_error(duration);
  r.duration_ms = static_cast<std::uint64_t>(*duration);
  auto language = optional_text(row, 5);
  if (!language) return forward_error(language);
  r.language = std::move(*language);
  auto saved = integer(row, 6);
  if (!saved) return forward_error(saved);
  r.saved = *saved != 0;
  for (auto [index, field] : {std::pair{7, &r.window_title}, {8, &r.process_name}, {9, &r.browser_url}}) {
    auto value = optional_text(row, index);
    if (!value) return forward_error(value);
    *field = std::move(*value);
  }
  return r;
}

}  // namespace velloran::managers::history
