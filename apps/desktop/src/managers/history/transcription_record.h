#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "support/expected.h"
#include "support/sqlite.h"

namespace velloran::managers::history {

// One row of the history, in column order.
struct TranscriptionRecord {
  std::int64_t id = 0;
  std::string text;
  // UTC, whole seconds; none when the row's text is no time SQLite reads (another tool wrote it).
  std::optional<std::chrono::sys_seconds> timestamp;
  std::string audio_file_path;
  std::uint64_t duration_ms = 0;
  std::optional<std::string> language;
  bool saved = false;
  std::optional<std::string> window_title;
  std::optional<std::string> process_name;
  std::optional<std::string> browser_url;

  friend bool operator==(const TranscriptionRecord&, const TranscriptionRecord&) = default;
};

// "%Y-%m-%d %H:%M:%S" and nothing else: no fraction, no "T", no zone.
std::optional<std::chrono::sys_seconds> parse_history_timestamp(std::string_view text);
std::string format_history_timestamp(std::chrono::sys_seconds time);

// Maps the current row of the listing query, which gives the time as SQLite's datetime() reads
// it; the error names the column that failed.
Expected<TranscriptionRecord, std::string> map_transcription_row(const support::sqlite::Statement& row);

}  // namespace velloran::managers::history
