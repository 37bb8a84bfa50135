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
struct zip_source;

namespace velloran::logging {

inline constexpr int kZipDeflateLevel = 6;
inline constexpr unsigned kZipEntryMode = 0644;

// The bytes of an entry, piece by piece while the archive is written; an empty piece ends them.
// A piece stays valid until the next call.
class EntryStream {
 public:
  virtual ~EntryStream() = default;
  virtual TextResult<std::string_view> next() = 0;
};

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
  // The stream is read when the archive is written out; a failure there is what finish gives.
  TextResult<void> add(std::string_view name, std::unique_ptr<EntryStream> content,
                       std::chrono::system_clock::time_point modified);
  // Writes the archive out; libzip writes everything here, so this is where writing fails.
  TextResult<void> finish();

 private:
  struct Closer {
    void operator()(::zip* archive) const;
  };
  struct StreamSource;
  ZipWriter(::zip* archive);
  std::string archive_error() const;
  TextResult<void> add_source(std::string_view name, ::zip_source* source,
                              std::chrono::system_clock::time_point modified);

  // Entry bytes stay in place until the archive is written, so they are declared first and
  // outlive the archive that a destructor still closes.
  std::deque<std::string> contents_;
  // What a stream failed with, kept past the source that libzip frees.
  std::shared_ptr<std::string> stream_failure_ = std::make_shared<std::string>();
  std::unique_ptr<::zip, Closer> archive_;
};

}  // namespace velloran::logging
