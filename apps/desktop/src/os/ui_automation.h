#pragma once
// The accessibility tree of the desktop, as far as reading a browser's address bar needs it.
// Every step fails with the system's text; elements are only valid in the session that
// found them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "support/expected.h"

namespace velloran::os {

using AutomationElement = std::uint64_t;

// A value that is not text (a number, nothing at all).
struct NotText {
  std::string description;
};
using AutomationValue = std::variant<std::string, NotText>;

class AutomationSession {
 public:
  virtual ~AutomationSession() = default;
  // The desktop.
  virtual Expected<AutomationElement, std::string> root() = 0;
  // The window element of a process under root: its active window, else its first.
  virtual Expected<std::optional<AutomationElement>, std::string> process_window(AutomationElement root,
                                                                                      std::uint32_t process_id) = 0;
  // The first Edit control in the element's subtree, in document order.
  virtual Expected<std::optional<AutomationElement>, std::string> first_edit(AutomationElement within) = 0;
  virtual Expected<AutomationValue, std::string> value(AutomationElement element) = 0;
};

class UiAutomation {
 public:
  virtual ~UiAutomation() = default;
  // Prepares the calling thread for the accessibility calls; any thread may call it.
  virtual Expected<void, std::string> initialize_thread() = 0;
  // A client of the accessibility system for this thread. Its calls give up at the deadline,
  // also when an application they reach does not answer.
  virtual Expected<std::unique_ptr<AutomationSession>, std::string> connect(
      std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace velloran::os
