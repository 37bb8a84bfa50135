#include "logging/log_file_sink.h"

#include <fmt/format.h>

#include <cerrno>

#include "logging/display_text.h"
#include "support/time_format.h"
#include "support/whole_file.h"

namespace velloran::logging {

namespace fs = std::filesystem;

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += fmt::format("\\x{:02x}", byte);
    }
  }
  return out;
}

fs::path older_log_copy(const fs::path& log_file) {
  fs::path older = log_file;
  older += ".old";
  return older;
}

std::string format_log_line(const log::Record& record) {
  return fmt::format("{}[{}][{}] {}\n", support::format_utc(record.time, "[%Y-%m-%d][%H:%M:%S]"), record.target,
                     log::level_name(record.level), escape_control_characters(record.message));
}

Expected<std::shared_ptr<LogFileSink>, std::string> LogFileSink::open(const fs::path& folder,
                                                                           std::string_view stem) {
  fs::path path = folder / (std::string(stem) + ".log");
  // An oversized file becomes the one older copy (replacing the previous one), so the last lines
  // of the session before, a crash's among them, stay for support. When it cannot be moved aside
  // it is appended to rather than lost.
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (!ec && size > kLogFileSizeLimit) fs::rename(path, older_log_copy(path), ec);
  // Close-on-exec: a helper the process starts must not keep the day's log open.
  std::FILE* file = std::fopen(path.c_str(), "abe");
  if (!file) return std::unexpected(os_error_text(errno));
  return std::shared_ptr<LogFileSink>(new LogFileSink(FileHandle(file, FileCloser{true}), path));
}

std::shared_ptr<LogFileSink> LogFileSink::standard_output() {
  return std::shared_ptr<LogFileSink>(new LogFileSink(FileHandle(stdout, FileCloser{false}), std::nullopt));
}

LogFileSink::LogFileSink(FileHandle file, std::optional<fs::path> path) : file_(std::move(file)), path_(std::move(path)) {}

void LogFileSink::reopen_if_gone() {
  if (!path_) return;
  const auto open_file = support::file_identity(::fileno(file_.get()));
  const auto at_path = support::file_identity(*path_);
  if (open_file && at_path && *open_file == *at_path) return;
  // Lines written into a removed file would be lost to the user and to a diagnostics export.
  std::error_code ec;
  fs::create_directories(path_->parent_path(), ec);
  if (std::FILE* file = std::fopen(path_->c_str(), "abe")) file_ = FileHandle(file, FileCloser{true});
}

void LogFileSink::write(const log::Record& record) {
  std::string line = format_log_line(record);
  std::lock_guard lock(mutex_);
  reopen_if_gone();
  // Flushed at once so that the lines before a crash are on disk.
  std::fwrite(line.data(), 1, line.size(), file_.get());
  std::fflush(file_.get());
}

void LogFileSink::flush() {
  std::lock_guard lock(mutex_);
  std::fflush(file_.get());
}

}  // namespace velloran::logging
