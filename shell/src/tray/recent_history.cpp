#include "tray/recent_history.h"

#include "managers/history/history_manager.h"
#include "settings/paths.h"
#include "support/clock.h"

namespace velloran::shell::tray {

HistoryRead read_recent_history(std::size_t limit, std::size_t offset) {
  auto path = settings::history_db_path();
  if (!path) return std::unexpected(path.error().message());
  auto manager = managers::history::HistoryManager::create(*path, support::SystemClock::instance());
  if (!manager) return std::unexpected(manager.error().message());
  auto records = manager->get_recent(limit, offset);
  if (!records) return std::unexpected(records.error().message());
  return std::move(*records);
}

}  // namespace velloran::shell::tray
