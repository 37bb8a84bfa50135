#pragma once
// What the fault tests do with the real program in its desktop: a dictation as the user makes
// one, and what it left in the data folder.

#include <filesystem>
#include <string>
#include <vector>

#include "desktop_session.h"
#include "managers/history/transcription_record.h"
#include "support/expected.h"

namespace velloran::e2e {

// Right Ctrl held through XTest over a second of loud tone into the pipe microphone.
Expected<void, std::string> dictate(const fixtures::DesktopSession& desktop);

// The rows of the history database, newest first; empty when it cannot be read.
std::vector<managers::history::TranscriptionRecord> history_rows(const std::filesystem::path& database);

// SQLite's full check of a database opened read-only: "ok", or what it found.
std::string integrity_check(const std::filesystem::path& database);

// The lines of the files in a folder (the program's logs) that contain the text.
std::string lines_with(const std::filesystem::path& folder, const std::string& text);

// The regular files under a folder, however deep.
std::vector<std::filesystem::path> files_under(const std::filesystem::path& folder);

}  // namespace velloran::e2e
