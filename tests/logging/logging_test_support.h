#pragma once
// Helpers of the logging tests: a fixed local zone, fixed instants and an application-data
// folder in a temporary place.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "errors.h"
#include "logging/log_files.h"

namespace velloran::logging::testing {

// Sets TZ for one scope (each test runs in its own process).
class LocalZone {
 public:
  explicit LocalZone(const char* tz);
  ~LocalZone();
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::string previous_;
  bool had_previous_ = false;
};

// "2026-12-14T03:00:00Z" with an optional fraction of up to nine digits.
std::chrono::system_clock::time_point utc(std::string_view rfc3339);

AppDataDirFn data_dir_at(std::filesystem::path dir);
AppDataDirFn failing_data_dir(std::string message);

void write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace velloran::logging::testing
