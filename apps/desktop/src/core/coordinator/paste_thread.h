#pragma once
// One short-lived thread per dictation inserts the final text through the clipboard service
// and tells the user by a toast when the text was only copied or could not be inserted.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "bus/shared_registry.h"
#include "core/coordinator/insertion_lock.h"
#include "support/clock.h"
#include "support/owned_threads.h"

namespace velloran::core::coordinator {

struct PasteRequest {
  std::string text;
  std::chrono::steady_clock::time_point ready_at;
  bus::SharedRegistry registry;
  InsertionLock insertion;
};

// The thread body. Holds the insertion lock for the whole insertion and the registry lock only
// while the text goes in: the clipboard restore polls a clipboard another program may own, and
// the next dictation's start takes the registry. Lets both go before the toast. The clock must
// outlive the thread.
void paste_thread(PasteRequest request, const support::Clock& clock);

// Starts the body on a thread of the owner, which must be joined before the clock goes; false
// when the system refuses a new thread.
bool spawn_paste_thread(support::OwnedThreads& owner, PasteRequest request, const support::Clock& clock);

// Takes the insertion lock, first logging that the caller waits for whoever holds it.
std::unique_lock<std::mutex> lock_insertion(std::mutex& insertion, std::string_view waiting_line);

}  // namespace velloran::core::coordinator
