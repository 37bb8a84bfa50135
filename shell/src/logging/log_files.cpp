#include "logging/log_files.h"

#include <ostream>

#include "logging/display_text.h"
#include "support/log.h"
#include "support/time_format.h"
#include "support/utf8.h"

namespace velloran::logging {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr std::string_view kPrefix = "app-";

// The part of a name after its last dot; none when there is no dot or the only dot leads.
std::optional<std::size_t> extension_dot(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return dot;
}

// Reads up to max_digits decimal digits (at least one) at the front of text.
std::optional<int> read_number(std::string_view& text, std::size_t max_digits) {
  std::size_t n = 0;
  int value = 0;
  while (n < text.size() && n < max_digits && text[n] >= '0' && text[n] <= '9') value = value * 10 + (text[n++] - '0');
  if (n == 0) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// "%Y-%m-%d" as a reader takes it: year up to four digits, month and day up to two, a real
// calendar date, nothing after it.
std::optional<sys_days> read_date(std::string_view text) {
  auto y = read_number(text, 4);
  if (!y || !take(text, '-')) return std::nullopt;
  auto m = read_number(text, 2);
  if (!m || !take(text, '-')) return std::nullopt;
  auto d = read_number(text, 2);
  if (!d || !text.empty()) return std::nullopt;
  year_month_day date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
  if (!date.ok()) return std::nullopt;
  return sys_days(date);
}

}  // namespace

std::optional<std::string_view> daily_log_date_text(std::string_view name) {
  auto dot = extension_dot(name);
  if (!dot) return std::nullopt;
  std::string_view extension = name.substr(*dot + 1);
  std::string_view stem = name.substr(0, *dot);
  if (extension == "old") {
    if (!stem.ends_with(".log")) return std::nullopt;
    stem.remove_suffix(4);
  } else if (extension != "log") {
    return std::nullopt;
  }
  if (!support::is_valid_utf8(stem) || !stem.starts_with(kPrefix)) return std::nullopt;
  return stem.substr(kPrefix.size());
}

bool is_expired_log_name(std::string_view name, system_clock::time_point cutoff) {
  auto date_text = daily_log_date_text(name);
  if (!date_text) return false;
  auto date = read_date(*date_text);
  return date && system_clock::time_point(*date) < cutoff;
}

LogFiles::LogFiles(AppDataDirFn app_data_dir, const support::Clock& clock)
    : app_data_dir_(std::move(app_data_dir)), clock_(clock) {}

TextResult<fs::path> LogFiles::logs_dir() const {
  auto base = app_data_dir_();
  if (!base) return std::unexpected(base.error().message());
  fs::path dir = *base / kLogsFolderName;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) {
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(os_error_text(ec));
  }
  return dir;
}

TextResult<fs::path> LogFiles::daily_log_path() const {
  auto dir = logs_dir();
  if (!dir) return forward_error(dir);
  return *dir / ("app-" + support::format_local(clock_.system_now(), "%Y-%m-%d") + ".log");
}

TextResult<std::string> LogFiles::log_file_name() const {
  auto path = daily_log_path();
  if (!path) return forward_error(path);
  std::string stem = path->stem().native();
  if (stem.empty() || !support::is_valid_utf8(stem)) return std::unexpected(std::string("Invalid log file name"));
  return stem;
}

TextResult<void> LogFiles::delete_old_logs() const {
  auto dir = logs_dir();
  if (!dir) return forward_error(dir);
  const auto cutoff = clock_.system_now() - kLogRetention;
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(os_error_text(ec));
    const fs::path& path = it->path();
    if (!is_expired_log_name(path.filename().native(), cutoff)) continue;
    // Deleted as a file only: a folder of that name stays and is reported.
    std::error_code removal;
    if (fs::is_directory(fs::symlink_status(path, removal)))
      removal = std::make_error_code(std::errc::is_a_directory);
    else
      fs::remove(path, removal);
    if (removal)
      log::error(kLogTarget, "Failed to delete old log file {}: {}", support::log_value(path_text(path)), os_error_text(removal));
    else
      log::info(kLogTarget, "Deleted old log file: {}", support::log_value(path_text(path)));
  }
  if (ec) return std::unexpected(os_error_text(ec));
  return {};
}

TextResult<void> LogFiles::init_log_files(std::ostream& error_output) const {
  if (auto cleaned = delete_old_logs(); !cleaned) error_output << "Failed to cleanup old logs: " << cleaned.error() << '\n';
  auto today = daily_log_path();
  if (!today) return forward_error(today);
  log::info(kLogTarget, "Logging to: {}", path_text(*today));
  return {};
}

}  // namespace velloran::logging
