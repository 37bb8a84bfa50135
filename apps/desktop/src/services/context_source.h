#pragma once
// Where the context service reads the foreground window from: the desktop's capture in the
// program (platform/windows/context.h builds it), anything else in a test.

#include <functional>

#include "errors.h"
#include "services/window_context.h"
#include "support/clock.h"

namespace velloran::services {

struct ContextSource {
  std::function<AppResult<WindowContext>()> capture;
  // Stamps the fallback context and ages the cache; required.
  const support::Clock* clock = nullptr;
};

}  // namespace velloran::services
