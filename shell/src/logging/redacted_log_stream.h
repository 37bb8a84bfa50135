#pragma once
// A log file read piece by piece and redacted record by record, so a log of any size goes into
// the diagnostics archive without being held in memory whole.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "logging/log_files.h"
#include "logging/zip_writer.h"
#include "support/file_descriptor.h"

namespace velloran::logging {

class RedactedLogStream final : public EntryStream {
 public:
  // Reads the file as long as it was when opened; lines the program appends meanwhile wait for
  // the next archive. A link at the path is refused.
  static TextResult<std::unique_ptr<RedactedLogStream>> open(const std::filesystem::path& file,
                                                             std::size_t read_size = 64 * 1024);

  TextResult<std::string_view> next() override;

 private:
  RedactedLogStream(support::FileDescriptor file, std::uint64_t size, std::size_t read_size);
  // Moves the complete lines of unread_ into records, redacting each record once the next begins.
  void take_lines();

  support::FileDescriptor file_;
  std::uint64_t left_;
  std::size_t read_size_;
  std::string unread_;
  std::string record_;
  std::string out_;
};

}  // namespace velloran::logging
