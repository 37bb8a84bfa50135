#pragma once
// A zip archive written with libzip: Deflate entries with Unix mode 0644 and a given
// modification time. An archive that is not finished is finished with what it holds when the
// writer goes.

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "logging/log_files.h"

struct zip;

namespace velloran::logging {

inline constexpr int kZipDeflateLevel = 6;
inline constexpr unsigned kZipEntryMode = 0644;

class ZipWriter {
 public:
  // Creates the file anew (replacing one of the same name).
  static TextResult<ZipWriter> create(const std::filesystem::path& path);

  // Moving keeps the entry bytes where they are (a deque moves its storage).
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ~ZipWriter();

  // The modification time is recorded as the UTC calendar time of the instant.
  TextResult<void> add(std::string_view name, std::string content, std::chrono::system_clock::time_point modified);
  // Writes the archive out; libzip writes everything here, so this is where writing fails.
  TextResult<void> finish();

 private:
  struct Closer {
    void operator()(::zip* archive) const;
  };
  ZipWriter(::zip* archive);
  std::string archive_error() const;

  // Entry bytes stay in place until the archive is written, so they are declared first and
  // outlive the archive that a destructor still closes.
  std::deque<std::string> contents_;
  std::unique_ptr<::zip, Closer> archive_;
};

}  // namespace velloran::logging
