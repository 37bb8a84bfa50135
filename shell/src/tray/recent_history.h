#pragma once
// The newest transcriptions' texts, read through the history command's own body.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/expected.h"

namespace velloran::commands {
struct ContentPlaces;
}

namespace velloran::shell::tray {

using HistoryRead = Expected<std::vector<std::string>, std::string>;
using HistoryReader = std::function<HistoryRead(std::size_t limit, std::size_t offset)>;

// The history of the data folder these places decide.
HistoryRead read_recent_history(const commands::ContentPlaces& places, std::size_t limit, std::size_t offset);
HistoryReader recent_history_reader(commands::ContentPlaces places);

}  // namespace velloran::shell::tray
