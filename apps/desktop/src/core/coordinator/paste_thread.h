#pragma once
// One short-lived thread per dictation inserts the final text through the clipboard service
// and tells the user by a toast when the text was only copied or could not be inserted.

#include <chrono>
#include <string>

#include "bus/registry.h"
#include "support/clock.h"

namespace velloran::core::coordinator {

struct PasteRequest {
  std::string text;
  std::chrono::steady_clock::time_point ready_at;
  bus::SharedRegistry registry;
};

// The thread body. Holds the registry lock for the whole insertion, so insertions of
// consecutive dictations never overlap, and lets it go before the toast. The clock must
// outlive the thread.
void paste_thread(PasteRequest request, const support::Clock& clock);

// Starts the body on a detached thread; false when the system refuses a new thread.
bool spawn_paste_thread(PasteRequest request, const support::Clock& clock);

}  // namespace velloran::core::coordinator
