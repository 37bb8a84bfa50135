#include "setup/update_checker_start.h"

namespace velloran::shell::setup {

void start_auto_update_checker(const framework::AppHandle& app, const std::shared_ptr<coordinator::CoordinatorState>& coordinator,
                               const commands::UpdateServices& services) {
  if (!services.clock) return;
  commands::start_auto_update_checker(app, coordinator, services);
}

}  // namespace velloran::shell::setup
