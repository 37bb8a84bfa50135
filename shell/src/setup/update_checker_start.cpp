#include "setup/update_checker_start.h"

namespace velloran::shell::setup {

void start_auto_update_checker(const framework::AppHandle&, const std::shared_ptr<CoordinatorState>&) {}

}  // namespace velloran::shell::setup
