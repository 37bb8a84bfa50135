#pragma once

#include <memory>
#include <mutex>

namespace velloran::core::coordinator {

// Held for a whole insertion, clipboard restore included, so the insertions of consecutive
// dictations never overlap: a paste that began during the previous one's restore would save
// the previous dictation as the user's clipboard. One per coordinator, shared with its paste
// threads. Taken before the registry lock.
using InsertionLock = std::shared_ptr<std::mutex>;

}  // namespace velloran::core::coordinator
