#pragma once
// The text rules that replace private content by markers in the log copy of a diagnostics
// archive. The live log is never changed. The rules match the exact message texts the other
// modules write: a module that changes such a message changes the table in redaction.cpp and
// the call-site table of its test too.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::logging {

inline constexpr std::string_view kTranscriptionMarker = "[REDACTED_TRANSCRIPTION_TEXT]";
inline constexpr std::string_view kContextMarker = "[REDACTED_CONTEXT]";
inline constexpr std::string_view kDeviceMarker = "[REDACTED_DEVICE]";
inline constexpr std::string_view kUserMarker = "[REDACTED_USER]";
inline constexpr std::string_view kQueryMarker = "?REDACTED_QUERY";

// Line by line; line endings become single line feeds and a final one is kept.
std::string redact_log_text(std::string_view text);

// How every record of our log begins: "d" stands for a digit.
inline constexpr std::string_view kRecordStartShape = "[dddd-dd-dd][dd:dd:dd][";

// Whether a line begins a record of our log ("[2026-12-14][03:00:00][..."); the lines up to the
// next such line belong to it. Text cut before such a line redacts as it would whole.
bool starts_log_record(std::string_view line);

// One line without its line ending, through every rule in order.
std::string redact_log_line(std::string_view line);

// The texts at which the rules' matches begin.
std::vector<std::string_view> redaction_triggers();

// Replaces what lies between the first prefix and the next suffix after it; nothing when
// either is missing.
std::optional<std::string> redact_between(std::string_view line, std::string_view prefix, std::string_view suffix,
                                          std::string_view marker);

// Replaces everything after the first prefix by the transcription marker; nothing when the
// prefix is missing or ends the line. After "Transcription completed: " a character count
// ("42 chars") stays.
std::optional<std::string> redact_after_prefix(std::string_view line, std::string_view prefix);

// Replaces the folder name after every occurrence of the prefix, up to the next separator
// (or the end of the line).
std::string redact_user_paths(std::string_view line, std::string_view prefix, char separator);

}  // namespace velloran::logging
