#pragma once
// After the paste keystroke the clipboard (and the primary selection, where the paste used it)
// gets its previous text back, but not before the target application has had time to read it
// (where the clipboard tells, not before it has read it, unless it never asks), and never over
// something the user copied or selected since. That wait is long and polls a
// selection another program may own, so the paste hands it back to its caller as this object,
// which holds everything it touches and runs after the caller has let its locks go. The next
// insertion does not wait for it: it takes the restore over through their RestoreHandoff.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/clipboard.h"
#include "support/clock.h"
#include "support/expected.h"

namespace velloran::services {

// The restore the latest paste left waiting, shared by the insertions that follow each other.
// An insertion about to write a selection takes it over: the waiting restore then gives nothing
// back, and the new paste saves the text it was to give back (the user's, not the dictation
// before) instead of waiting for it.
class RestoreHandoff {
 public:
  struct Saved {
    const os::Clipboard* board;
    std::string text;
  };
  // What a restore was to give back, and the dictation it gives it back over.
  struct Held {
    std::string inserted;
    std::vector<Saved> saved;
    // The user's text of that selection while it still holds the dictation; nothing otherwise.
    std::optional<std::string> users_text(const os::Clipboard* board, std::string_view current) const;
  };
  // Ends the waiting restore before it gives anything back; nothing when none waits.
  std::optional<Held> take_over();

 private:
  friend class ClipboardRestore;
  std::mutex mutex_;
  std::uint64_t published_ = 0;
  bool waiting_ = false;
  Held held_;
};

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
  // Lets the next insertion take over what was added so far, instead of waiting for this run.
  void hand_over_through(std::shared_ptr<RestoreHandoff> handoff);
  // Waits and gives each selection back in the order added, unless an insertion took it over;
  // afterwards nothing is left to do.
  void run();

 private:
  struct Selection {
    std::shared_ptr<os::Clipboard> board;
    std::string name;
    std::string saved;
  };
  void restore(const Selection& selection);
  std::optional<bool> target_has_taken() const;
  // Whether no later insertion has taken this restore over.
  bool still_ours() const;
  // Writes the saved text unless a later insertion took the restore over; that check and the
  // write are one step for the handoff, so the two never cross.
  std::optional<Expected<void, std::string>> give_back(const Selection& selection);

  std::string inserted_;
  std::chrono::steady_clock::time_point pressed_at_{};
  support::Clock* clock_ = nullptr;
  std::optional<std::uint64_t> pasted_into_;
  std::vector<Selection> selections_;
  std::shared_ptr<RestoreHandoff> handoff_;
  std::uint64_t handed_over_as_ = 0;
};

}  // namespace velloran::services
