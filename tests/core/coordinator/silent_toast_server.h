#pragma once
// A notification server that takes a toast and gives no answer until the test lets it.

#include <string>
#include <string_view>

#include "held_answer.h"
#include "os/toast_notifier.h"

namespace velloran::testing {

class SilentToastServer final : public os::ToastNotifier {
 public:
  Expected<void, std::string> show(std::string_view, std::string_view, std::string_view) override {
    answer_.wait();
    return std::unexpected(std::string("no answer"));
  }
  int asked() { return answer_.asked(); }
  bool answered_late() { return answer_.answered_late(); }
  void release() { answer_.release(); }

 private:
  HeldAnswer answer_;
};

}  // namespace velloran::testing
