#include "logging_test_support.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace velloran::logging::testing {

LocalZone::LocalZone(const char* tz) {
  if (const char* old = std::getenv("TZ")) previous_ = old, had_previous_ = true;
  setenv("TZ", tz, 1);
  tzset();
}

LocalZone::~LocalZone() {
  if (had_previous_)
    setenv("TZ", previous_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

std::chrono::system_clock::time_point utc(std::string_view text) {
  std::tm tm{};
  std::string s(text);
  const char* rest = strptime(s.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  if (!rest) throw std::invalid_argument(s);
  long long nanos = 0;
  if (*rest == '.') {
    int digits = 0;
    for (++rest; *rest >= '0' && *rest <= '9'; ++rest, ++digits) nanos = nanos * 10 + (*rest - '0');
    for (; digits < 9; ++digits) nanos *= 10;
  }
  if (std::string_view(rest) != "Z") throw std::invalid_argument(s);
  auto seconds = std::chrono::seconds(timegm(&tm));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(seconds + std::chrono::nanoseconds(nanos)));
}

AppDataDirFn data_dir_at(std::filesystem::path dir) {
  return [dir]() -> AppResult<std::filesystem::path> { return dir; };
}

AppDataDirFn failing_data_dir(std::string message) {
  return [message]() -> AppResult<std::filesystem::path> {
    return std::unexpected(AppError::make(AppError::Kind::Config, message));
  };
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace velloran::logging::testing
