#include "os/sim/sim_toast_notifier.h"

namespace velloran::os::sim {

Expected<void, std::string> SimToastNotifier::show(std::string_view app_id, std::string_view title,
                                                        std::string_view message) {
  std::lock_guard lock(mutex_);
  if (auto it = failures_.find(app_id); it != failures_.end()) return std::unexpected(it->second);
  shown_.push_back({std::string(app_id), std::string(title), std::string(message)});
  return {};
}

void SimToastNotifier::fail_for(std::string app_id, std::string text) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(std::move(app_id), std::move(text));
}

std::vector<SimToast> SimToastNotifier::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace velloran::os::sim
