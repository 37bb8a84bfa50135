#include "tray/recent_history.h"

#include "commands/content_commands.h"
#include "commands/content_places.h"

namespace velloran::shell::tray {

HistoryRead read_recent_history(const commands::ContentPlaces& places, std::size_t limit, std::size_t offset) {
  auto entries = commands::get_history(limit, offset, places);
  if (!entries) return forward_error(std::move(entries));
  std::vector<std::string> texts;
  for (const auto& entry : *entries) texts.push_back(entry.at("text").get<std::string>());
  return texts;
}

HistoryReader recent_history_reader(commands::ContentPlaces places) {
  return [places = std::move(places)](std::size_t limit, std::size_t offset) {
    return read_recent_history(places, limit, offset);
  };
}

}  // namespace velloran::shell::tray
