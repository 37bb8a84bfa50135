#pragma once
// A log file read piece by piece and redacted record by record, so a log of any size goes into
// the diagnostics archive without being held in memory whole; a record longer than a piece is
// redacted piece by piece, so a line of any length is not held whole either.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "logging/log_files.h"
#include "logging/piecewise_redaction.h"
#include "logging/zip_writer.h"
#include "support/file_descriptor.h"

namespace velloran::fixtures {
struct RedactedLogStreamAccess;
}  // namespace velloran::fixtures

namespace velloran::logging {

class RedactedLogStream final : public EntryStream {
 public:
  // Reads the file as long as it was when opened; lines the program appends meanwhile wait for
  // the next archive. A link at the path is refused.
  static TextResult<std::unique_ptr<RedactedLogStream>> open(const std::filesystem::path& file,
                                                             std::size_t read_size = 64 * 1024,
                                                             std::size_t piece_size = 1024 * 1024);
  // A piece holds several trigger texts over, so that every cut makes progress.
  static constexpr std::size_t kSmallestPiece = 1024;

  TextResult<std::string_view> next() override;

 private:
  // Reads the most the stream held, which bounds its memory.
  friend struct fixtures::RedactedLogStreamAccess;
  RedactedLogStream(support::FileDescriptor file, std::uint64_t size, std::size_t read_size, std::size_t piece_size);
  // Moves what was read into the record it belongs to, redacting each record once the next
  // begins and a record too long to hold whole piece by piece; at the end the last line needs
  // no line ending.
  void take_input(bool at_end);
  void finish_record();
  void note_held();

  support::FileDescriptor file_;
  std::uint64_t left_;
  std::size_t read_size_;
  std::size_t piece_size_;
  std::string unread_;
  std::string record_;
  bool in_line_ = false;      // record_ ends inside a line
  bool in_record_ = false;    // record_ began with a record start (lines before the first stand alone)
  bool long_record_ = false;  // pieces of record_ went out already
  PiecewiseRedactor pieces_;
  std::string out_;
  std::size_t peak_held_ = 0;
};

}  // namespace velloran::logging
