#include "core/coordinator/cursor_cache.h"

#include <atomic>

namespace velloran::core::coordinator {

namespace {
std::atomic<std::int32_t> cached_x{0};
std::atomic<std::int32_t> cached_y{0};
}  // namespace

void cache_cursor_position(std::int32_t x, std::int32_t y) {
  cached_x.store(x);
  cached_y.store(y);
}

CursorPosition get_cached_cursor_position() { return {cached_x.load(), cached_y.load()}; }

}  // namespace velloran::core::coordinator
