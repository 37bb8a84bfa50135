#pragma once
// The newest transcriptions' texts, read through the history command's own body.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace velloran::shell::tray {

using HistoryRead = std::expected<std::vector<std::string>, std::string>;

// This process's data folder, as the running program sees it.
HistoryRead read_recent_history(std::size_t limit, std::size_t offset);

}  // namespace velloran::shell::tray
