#pragma once
// After the paste keystroke the clipboard (and the primary selection, where the paste used it)
// gets its previous text back, but not before the target application has had time to read it
// (where the clipboard tells, not before it has read it, unless it never asks), and never over
// something the user copied or selected since. That wait is long and polls a
// selection another program may own, so the paste hands it back to its caller as this object,
// which holds everything it touches and runs after the caller has let its locks go.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/clipboard.h"
#include "support/clock.h"

namespace velloran::services {

class ClipboardRestore {
 public:
  // Nothing to give back.
  ClipboardRestore() = default;
  // The selections added get their text back once the paste keys, pressed at that instant
  // into that window, have had their effect. The clock must outlive the restore.
  ClipboardRestore(std::string inserted, std::chrono::steady_clock::time_point pressed_at, support::Clock& clock,
                   std::optional<std::uint64_t> pasted_into = std::nullopt);

  // The name is the one the restore's log lines give it ("clipboard", "primary_selection").
  void add(std::shared_ptr<os::Clipboard> board, std::string_view name, std::string saved);
  bool empty() const { return selections_.empty(); }
  // Waits and gives each selection back in the order added; afterwards nothing is left to do.
  void run();

 private:
  struct Selection {
    std::shared_ptr<os::Clipboard> board;
    std::string name;
    std::string saved;
  };
  void restore(const Selection& selection);
  std::optional<bool> target_has_taken() const;

  std::string inserted_;
  std::chrono::steady_clock::time_point pressed_at_{};
  support::Clock* clock_ = nullptr;
  std::optional<std::uint64_t> pasted_into_;
  std::vector<Selection> selections_;
};

}  // namespace velloran::services
