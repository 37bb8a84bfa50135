#include "tray/recent_history.h"

#include <memory>

#include "commands/content_commands.h"
#include "os/linux/process.h"

namespace velloran::shell::tray {

HistoryRead read_recent_history(std::size_t limit, std::size_t offset) {
  const commands::ContentPlaces places{std::make_shared<os::linux_os::LinuxEnvironment>(),
                                       std::make_shared<os::linux_os::LinuxProcessInfo>(),
                                       &support::SystemClock::instance()};
  auto entries = commands::get_history(limit, offset, places);
  if (!entries) return std::unexpected(std::move(entries).error());
  std::vector<std::string> texts;
  for (const auto& entry : *entries) texts.push_back(entry.at("text").get<std::string>());
  return texts;
}

}  // namespace velloran::shell::tray
