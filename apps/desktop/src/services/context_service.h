#pragma once
// Where a dictation is spoken, for its history row: the foreground window's title, process
// and browser address. Off unless the setting asks for it; a capture never fails a dictation
// (an unreadable window gives the "Unknown" context), and a short cache answers requests
// that come right after one another.

#include <chrono>
#include <memory>
#include <optional>

#include "bus/service.h"
#include "errors.h"
#include "services/context_source.h"
#include "services/window_context.h"
#include "settings/app_settings.h"
#include "support/guarded.h"

namespace velloran::services {

struct CachedContext {
  WindowContext context;
  std::chrono::steady_clock::time_point stored_at;
};
using ContextCache = support::Guarded<std::optional<CachedContext>>;

// "Unknown" window and process, no address, stamped now.
WindowContext fallback_context(const support::Clock& clock);

class ContextAwarenessService final : public bus::Service {
 public:
  // The source's clock also ages the cache.
  ContextAwarenessService(std::chrono::nanoseconds cache_duration, bool enabled, ContextSource source);

  std::string_view name() const override { return "ContextAwarenessService"; }
  AppResult<void> initialize(const settings::AppSettings& settings) override;
  AppResult<void> start() override;
  AppResult<void> stop() override;
  AppResult<void> update_config(const settings::AppSettings& settings) override;
  bool is_running() const override { return running_; }

  // Fails only on a poisoned cache lock.
  AppResult<WindowContext> capture_context();
  AppResult<void> clear_cache();

  const std::shared_ptr<ContextCache>& cache() const { return cache_; }

 private:
  std::chrono::nanoseconds cache_duration_;
  std::shared_ptr<ContextCache> cache_ = std::make_shared<ContextCache>();
  bool enabled_;
  bool running_ = false;
  ContextSource source_;
};

}  // namespace velloran::services
