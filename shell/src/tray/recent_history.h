#pragma once
// The newest transcriptions as the history command reads them: a manager of its own on the
// history database, without an event bus, dropped after the one read.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "managers/history/transcription_record.h"

namespace velloran::shell::tray {

using HistoryRead = std::expected<std::vector<managers::history::TranscriptionRecord>, std::string>;

HistoryRead read_recent_history(std::size_t limit, std::size_t offset);

}  // namespace velloran::shell::tray
