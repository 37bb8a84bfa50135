#include "logging/redacted_log_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "logging/display_text.h"
#include "logging/redaction.h"
#include "support/whole_file.h"

namespace velloran::logging {

TextResult<std::unique_ptr<RedactedLogStream>> RedactedLogStream::open(const std::filesystem::path& file,
                                                                       std::size_t read_size, std::size_t piece_size) {
  auto fd = support::open_regular_file(file, support::Links::Refuse);
  if (!fd) return std::unexpected(fd.error().message());
  auto status = support::regular_file_status(fd->get());
  if (!status) return std::unexpected(status.error().message());
  return std::unique_ptr<RedactedLogStream>(new RedactedLogStream(
      std::move(*fd), static_cast<std::uint64_t>(status->st_size), std::max<std::size_t>(read_size, 1),
      std::max(piece_size, kSmallestPiece)));
}

RedactedLogStream::RedactedLogStream(support::FileDescriptor file, std::uint64_t size, std::size_t read_size,
                                     std::size_t piece_size)
    : file_(std::move(file)), left_(size), read_size_(read_size), piece_size_(piece_size) {}

void RedactedLogStream::note_held() {
  peak_held_ = std::max(peak_held_, unread_.size() + record_.size() + out_.size());
}

void RedactedLogStream::finish_record() {
  if (long_record_)
    out_ += pieces_.last(record_);
  else
    out_ += redact_log_text(lossy_utf8(record_));
  record_.clear();
  long_record_ = false;
}

void RedactedLogStream::take_input(bool at_end) {
  std::size_t start = 0;
  while (start < unread_.size()) {
    const auto newline = unread_.find('\n', start);
    const std::size_t end = newline == std::string::npos ? unread_.size() : newline + 1;
    const std::string_view part(unread_.data() + start, end - start);
    if (!in_line_) {
      // A line's start tells whether it begins a record.
      if (newline == std::string::npos && part.size() < kRecordStartShape.size() && !at_end) break;
      // Lines before the first record stand alone; the lines after a record's start are its own.
      if (!record_.empty() && (starts_log_record(part) || !in_record_)) finish_record();
      if (record_.empty()) in_record_ = starts_log_record(part);
      in_line_ = true;
    }
    record_ += part;
    in_line_ = newline == std::string::npos;
    start = end;
    note_held();
    // A record too long to hold whole goes out piece by piece.
    while (record_.size() > piece_size_) {
      const std::size_t cut = redaction_cut(record_, piece_size_);
      out_ += pieces_.piece(std::string_view(record_).substr(0, cut));
      record_.erase(0, cut);
      long_record_ = true;
      note_held();
    }
  }
  unread_.erase(0, start);
}

TextResult<std::string_view> RedactedLogStream::next() {
  out_.clear();
  while (out_.empty()) {
    if (left_ == 0) {
      // The last record, and a last line without a line ending.
      take_input(true);
      if (!record_.empty()) finish_record();
      note_held();
      break;
    }
    const std::size_t had = unread_.size();
    unread_.resize(had + static_cast<std::size_t>(std::min<std::uint64_t>(read_size_, left_)));
    const ssize_t got = ::read(file_.get(), unread_.data() + had, unread_.size() - had);
    if (got < 0 && errno == EINTR) {
      unread_.resize(had);
      continue;
    }
    if (got < 0) return std::unexpected(os_error_text(errno));
    unread_.resize(had + static_cast<std::size_t>(got));
    // A file cut shorter while it is read ends here.
    left_ = got == 0 ? 0 : left_ - static_cast<std::uint64_t>(got);
    note_held();
    take_input(false);
  }
  return std::string_view(out_);
}

}  // namespace velloran::logging
