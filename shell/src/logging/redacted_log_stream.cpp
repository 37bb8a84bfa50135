#include "logging/redacted_log_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "logging/display_text.h"
#include "logging/redaction.h"
#include "support/whole_file.h"

namespace velloran::logging {

TextResult<std::unique_ptr<RedactedLogStream>> RedactedLogStream::open(const std::filesystem::path& file,
                                                                       std::size_t read_size) {
  auto fd = support::open_regular_file(file, support::Links::Refuse);
  if (!fd) return std::unexpected(fd.error().message());
  auto status = support::regular_file_status(fd->get());
  if (!status) return std::unexpected(status.error().message());
  return std::unique_ptr<RedactedLogStream>(
      new RedactedLogStream(std::move(*fd), static_cast<std::uint64_t>(status->st_size), std::max<std::size_t>(read_size, 1)));
}

RedactedLogStream::RedactedLogStream(support::FileDescriptor file, std::uint64_t size, std::size_t read_size)
    : file_(std::move(file)), left_(size), read_size_(read_size) {}

void RedactedLogStream::take_lines() {
  std::size_t start = 0;
  for (auto newline = unread_.find('\n'); newline != std::string::npos; newline = unread_.find('\n', start)) {
    std::string_view line(unread_.data() + start, newline + 1 - start);
    if (starts_log_record(line) && !record_.empty()) {
      out_ += redact_log_text(lossy_utf8(record_));
      record_.clear();
    }
    record_ += line;
    start = newline + 1;
  }
  unread_.erase(0, start);
}

TextResult<std::string_view> RedactedLogStream::next() {
  out_.clear();
  while (out_.empty()) {
    if (left_ == 0) {
      // The last record, and a last line without a line ending.
      record_ += unread_;
      unread_.clear();
      if (record_.empty()) return std::string_view();
      out_ = redact_log_text(lossy_utf8(record_));
      record_.clear();
      if (out_.empty()) return std::string_view();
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
    take_lines();
  }
  return std::string_view(out_);
}

}  // namespace velloran::logging
