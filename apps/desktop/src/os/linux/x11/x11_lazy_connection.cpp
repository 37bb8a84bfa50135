#include "os/linux/x11/x11_lazy_connection.h"

namespace velloran::os::linux_os {

Expected<void, std::string> LazyConnection::use(const std::function<void(_XDisplay*)>& work) {
  std::lock_guard lock(mutex_);
  if (!display_) {
    auto opened = open_display(display_name_);
    if (!opened) return forward_error(opened);
    display_ = std::move(*opened);
  }
  work(display_.get());
  return {};
}

}  // namespace velloran::os::linux_os
