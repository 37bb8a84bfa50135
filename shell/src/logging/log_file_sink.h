#pragma once
// The log target of the process: every record as one line, "[date][time][target][LEVEL] message"
// with UTC stamps, appended to the day's file or written to standard output.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"
#include "support/log.h"

namespace velloran::logging {

// A file larger than this when it is opened is moved to its older copy and started afresh.
inline constexpr std::uintmax_t kLogFileSizeLimit = 40000;

// "<file>.old": the one older copy of a log file.
std::filesystem::path older_log_copy(const std::filesystem::path& log_file);

// Every record is one line: line breaks, tabs and other control characters in the message are
// written as escapes ("\n", "\t", "\x00"), so that no value spills onto a line of its own.
std::string escape_control_characters(std::string_view text);
std::string format_log_line(const log::Record& record);

class LogFileSink final : public log::Sink {
 public:
  // Appends to <folder>/<stem>.log.
  static Expected<std::shared_ptr<LogFileSink>, std::string> open(const std::filesystem::path& folder,
                                                                       std::string_view stem);
  static std::shared_ptr<LogFileSink> standard_output();

  void write(const log::Record& record) override;
  void flush() override;

  // The file written to; nothing for standard output.
  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  struct FileCloser {
    bool owned;
    void operator()(std::FILE* file) const {
      if (owned) std::fclose(file);
    }
  };
  using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

  LogFileSink(FileHandle file, std::optional<std::filesystem::path> path);
  // The file at the path is made again, its folder too, when the open one is no longer there
  // (the data folder removed while the program runs). Caller holds the lock.
  void reopen_if_gone();

  std::mutex mutex_;
  FileHandle file_;
  std::optional<std::filesystem::path> path_;
};

}  // namespace velloran::logging
