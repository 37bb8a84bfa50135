#pragma once
// Operations a test makes fail, by name, until it clears them.

#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::framework {

class ScriptedFailures {
 public:
  void fail(std::string_view operation, std::string message) {
    std::lock_guard lock(mutex_);
    failures_[std::string(operation)] = std::move(message);
  }
  void clear(std::string_view operation) {
    std::lock_guard lock(mutex_);
    if (auto found = failures_.find(operation); found != failures_.end()) failures_.erase(found);
  }
  Expected<void, std::string> check(std::string_view operation) const {
    std::lock_guard lock(mutex_);
    auto found = failures_.find(operation);
    if (found == failures_.end()) return {};
    return std::unexpected(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> failures_;
};

}  // namespace velloran::framework
