#pragma once
// Short native notifications: a title and one line of text, shown under an application
// identifier. A failure carries the system's text.

#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::os {

class ToastNotifier {
 public:
  virtual ~ToastNotifier() = default;
  virtual Expected<void, std::string> show(std::string_view app_id, std::string_view title,
                                                std::string_view message) = 0;
};

}  // namespace velloran::os
