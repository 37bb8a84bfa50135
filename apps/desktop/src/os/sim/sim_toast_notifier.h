#pragma once
// Toasts recorded instead of shown; an identifier can be made to fail.

#include <map>
#include <mutex>
#include <vector>

#include "os/toast_notifier.h"
#include "support/expected.h"

namespace velloran::os::sim {

struct SimToast {
  std::string app_id, title, message;
  bool operator==(const SimToast&) const = default;
};

class SimToastNotifier final : public ToastNotifier {
 public:
  Expected<void, std::string> show(std::string_view app_id, std::string_view title,
                                        std::string_view message) override;
  void fail_for(std::string app_id, std::string text);
  std::vector<SimToast> shown() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> failures_;
  std::vector<SimToast> shown_;
};

}  // namespace velloran::os::sim
