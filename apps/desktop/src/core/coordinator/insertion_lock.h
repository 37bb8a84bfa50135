#pragma once

#include <atomic>
#include <memory>

#include "services/clipboard_restore.h"
#include "support/ranked_mutex.h"

namespace velloran::core::coordinator {

using InsertionMutex = support::RankedMutex<support::LockRank::Insertion>;

// What the paste threads of one coordinator share. One insertion at a time holds the lock, up
// to its keys but not through its clipboard restore: the next dictation's paste takes the restore
// over (through the handoff) instead of waiting for a window that may never ask for the text.
// Taken before the registry lock.
struct Insertions {
  InsertionMutex lock;
  std::shared_ptr<services::RestoreHandoff> restores = std::make_shared<services::RestoreHandoff>();
  // Set by the shutdown: no insertion presses a key after it.
  std::shared_ptr<std::atomic<bool>> ending = std::make_shared<std::atomic<bool>>(false);
};

using InsertionLock = std::shared_ptr<Insertions>;

}  // namespace velloran::core::coordinator
