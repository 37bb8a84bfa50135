#pragma once
// One short-lived thread per dictation inserts the final text through the clipboard service
// and tells the user by a toast when the text was only copied or could not be inserted.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bus/shared_registry.h"
#include "core/coordinator/insertion_lock.h"
#include "os/desktop_windows.h"
#include "support/clock.h"
#include "support/owned_threads.h"

namespace velloran::core::coordinator {

struct PasteRequest {
  std::string text;
  std::chrono::steady_clock::time_point ready_at;
  bus::SharedRegistry registry;
  InsertionLock insertion;
  // The window that had the focus when the dictation ended (none when no window had it): the
  // text goes there or stays on the clipboard. Unset where the desktop has no windows to ask.
  std::optional<std::optional<os::WindowId>> spoken_into = std::nullopt;
};

// The thread body. Holds the registry lock only to prepare the insertion from the clipboard
// service: its reads of the user's clipboard wait for the programs that own it, and the next
// dictation's start takes the registry before it opens the microphone. Holds the insertion lock
// up to the keys, not through the clipboard restore, and neither lock for the toast. The clock
// must outlive the thread.
void paste_thread(PasteRequest request, const support::Clock& clock);

// Starts the body on a thread of the owner, which must be joined before the clock goes; false
// when the system refuses a new thread.
bool spawn_paste_thread(support::OwnedThreads& owner, PasteRequest request, const support::Clock& clock);

// Takes the lock, first logging that the caller waits for whoever holds it.
std::unique_lock<InsertionMutex> lock_insertion(InsertionMutex& insertion, std::string_view waiting_line);

}  // namespace velloran::core::coordinator
