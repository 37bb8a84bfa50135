#include "services/context_service.h"

#include "support/duration_text.h"
#include "support/log.h"

namespace velloran::services {

namespace {

constexpr std::string_view kTarget = "marvolen::services::context_service";

AppError lock_failure(std::string_view what, const support::LockError& error) {
  return AppError::platform(fmt::format("{}{}", what, error.message()));
}

}  // namespace

WindowContext fallback_context(const support::Clock& clock) {
  return WindowContext{"Unknown", "Unknown", std::nullopt, clock.system_now()};
}

ContextAwarenessService::ContextAwarenessService(std::chrono::nanoseconds cache_duration, bool enabled,
                                                 ContextSource source)
    : cache_duration_(cache_duration), enabled_(enabled), source_(std::move(source)) {}

AppResult<void> ContextAwarenessService::initialize(const settings::AppSettings& settings) {
  enabled_ = settings.context_awareness_enabled;
  log::debug(kTarget, "[CONTEXT] {} initialized with enabled={}", name(), enabled_);
  return {};
}

AppResult<void> ContextAwarenessService::start() {
  running_ = true;
  log::debug(kTarget, "[CONTEXT] {} started", name());
  return {};
}

AppResult<void> ContextAwarenessService::stop() {
  running_ = false;
  if (auto cleared = clear_cache(); !cleared) return cleared;
  log::debug(kTarget, "[CONTEXT] {} stopped", name());
  return {};
}

AppResult<void> ContextAwarenessService::update_config(const settings::AppSettings& settings) {
  const bool was = enabled_;
  if (settings.context_awareness_enabled == was) return {};
  enabled_ = settings.context_awareness_enabled;
  log::debug(kTarget, "[CONTEXT] {} configuration updated: enabled={} (was {})", name(), enabled_, was);
  if (!enabled_) return clear_cache();
  return {};
}

AppResult<WindowContext> ContextAwarenessService::capture_context() {
  const support::Clock& clock = *source_.clock;
  if (!enabled_) {
    log::debug(kTarget, "[CONTEXT] Context awareness disabled, returning Unknown Context");
    return fallback_context(clock);
  }
  {
    auto cached = cache_->lock();
    if (!cached) return std::unexpected(lock_failure("Failed to lock context cache: ", cached.error()));
    if (auto& entry = **cached) {
      const auto age = clock.steady_now() - entry->stored_at;
      if (age < cache_duration_) {
        log::debug(kTarget, "[CONTEXT] Using cached context (age: {})", support::duration_text(age));
        return entry->context;
      }
    }
  }
  log::debug(kTarget, "[CONTEXT] Cache miss or expired, capturing fresh context");
  WindowContext context;
  if (auto captured = source_.capture()) {
    log::debug(kTarget, "[CONTEXT] Captured: window='{}', process='{}'", support::log_value(captured->window_title),
              support::log_value(captured->process_name));
    context = std::move(*captured);
  } else {
    log::warn(kTarget, "[CONTEXT] Failed to capture context: {}, using fallback", captured.error().message());
    context = fallback_context(clock);
  }
  auto cached = cache_->lock();
  if (!cached) return std::unexpected(lock_failure("Failed to lock context cache for update: ", cached.error()));
  **cached = CachedContext{context, clock.steady_now()};
  return context;
}

AppResult<void> ContextAwarenessService::clear_cache() {
  {
    auto cached = cache_->lock();
    if (!cached) return std::unexpected(lock_failure("Failed to lock context cache for clearing: ", cached.error()));
    **cached = std::nullopt;
  }
  log::debug(kTarget, "[CONTEXT] Cache cleared");
  return {};
}

}  // namespace velloran::services
