#pragma once
// The pointer position cached when a dictation starts, so the shell can place its windows near
// the pointer from its UI-state callback without the coordinator. Each coordinate is read and
// written on its own without a lock; the pair is not updated as a unit.

#include <cstdint>

namespace velloran::core::coordinator {

struct CursorPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

void cache_cursor_position(std::int32_t x, std::int32_t y);
// (0, 0) before anything was cached.
CursorPosition get_cached_cursor_position();

}  // namespace velloran::core::coordinator
